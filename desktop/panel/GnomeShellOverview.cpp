/*
 * Asks GNOME's shell to close its overview and runs a callback afterwards. leave stores the
 * callback and reads the property; when it is true, overviewActive listens for changes, sets it to
 * false and starts the timer. The shell's signal or the timeout, whichever comes first, leads to
 * finish, which stops listening and runs the callback.
 */
#include "desktop/panel/GnomeShellOverview.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <utility>

#include "desktop/panel/DBusValue.h"

namespace tovo::desktop {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString overviewProperty = QStringLiteral("OverviewActive");

bool desktopIsGnome() {
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // The variable is a colon-separated list: ubuntu:GNOME matches by its second entry, while
    // GNOME-Classic alone does not, as whole entries are compared.
    for (const auto& desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QDBusMessage propertyCall(const QString& method) {
    auto call =
        QDBusMessage::createMethodCall(shellService, shellPath, propertiesInterface, method);
    // The first argument is the interface that owns the property, which here has the same name as
    // the service. Get needs no more; Set takes the value as a third.
    call << shellService << overviewProperty;
    return call;
}

}  // namespace

std::unique_ptr<GnomeShellOverview> GnomeShellOverview::fromEnvironment() {
    if (!desktopIsGnome() || !QDBusConnection::sessionBus().isConnected()) return nullptr;
    return std::unique_ptr<GnomeShellOverview>(new GnomeShellOverview());
}

GnomeShellOverview::GnomeShellOverview() {
    giveUp_.setSingleShot(true);
    giveUp_.setInterval(waitMilliseconds);
    connect(&giveUp_, &QTimer::timeout, this, &GnomeShellOverview::finish);
}

void GnomeShellOverview::leave(std::function<void()> left) {
    // A second call before the first has finished replaces its callback, so only the latest one
    // runs.
    left_ = std::move(left);
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(propertyCall(QStringLiteral("Get"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QVariant> reply = *finished;
                finished->deleteLater();
                if (!reply.isError()) overviewActive(dbusValue(reply.value()).toBool());
            });
}

void GnomeShellOverview::overviewActive(bool active) {
    if (!active || !left_) return;
    auto bus = QDBusConnection::sessionBus();
    // Listening before asking: the shell's word that it left comes after the request.
    if (!giveUp_.isActive()) {
        // A running timer means this subscription already stands, so it is not made twice.
        bus.connect(shellService, shellPath, propertiesInterface,
                    QStringLiteral("PropertiesChanged"), this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    QDBusMessage set = propertyCall(QStringLiteral("Set"));
    // Set expects a variant on the bus, hence the wrapper around the bool.
    set << QVariant::fromValue(QDBusVariant(false));
    bus.asyncCall(set);
    // Starting it again while it runs gives the newer request the full wait.
    giveUp_.start();
}

void GnomeShellOverview::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                           const QStringList&) {
    const auto active = changed.constFind(overviewProperty);
    if (interface != shellService || active == changed.constEnd()) return;
    if (!dbusValue(*active).toBool()) finish();
}

void GnomeShellOverview::finish() {
    giveUp_.stop();
    QDBusConnection::sessionBus().disconnect(
        shellService, shellPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // The member is emptied before the call, so the callback may itself call leave without its new
    // callback being wiped.
    if (auto left = std::exchange(left_, nullptr)) left();
}

}  // namespace tovo::desktop
