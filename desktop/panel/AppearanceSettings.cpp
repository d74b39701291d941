/*
 * Keeps the dark and reduce-motion flags in step with the desktop. followDesktop takes the
 * palette's answer first, then subscribes to the portal's change signal and sends three
 * asynchronous reads. Replies and later signals both end in settingChanged, which maps each key to
 * one of the two setters.
 */
#include "desktop/panel/AppearanceSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include "desktop/panel/DBusValue.h"

namespace tovo::desktop {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Lightness runs from 0 to 255, so a window colour of 40 counts as dark and one of 128 as light.
bool paletteIsDark() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

}  // namespace

AppearanceSettings::AppearanceSettings(QObject* parent) : QObject(parent) {}

void AppearanceSettings::setDark(bool dark) {
    // Without this check, a reply that repeats the current value would make the bound views update
    // for nothing.
    if (dark == dark_) return;
    dark_ = dark;
    emit darkChanged();
}

void AppearanceSettings::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

void AppearanceSettings::followDesktop() {
    setDark(paletteIsDark());
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed before the reads, so that a change made while they are under way is not missed.
    // The slot is looked up by this text at run time, so it must follow the declaration's
    // parameter types.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(settingChanged(QString, QString, QVariant)));
    read(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
    read(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
    read(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"));
}

void AppearanceSettings::read(const QString& group, const QString& key) {
    auto call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                               QStringLiteral("Read"));
    call << group << key;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group, key](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QVariant> reply = *finished;
                // An error, as for a key this desktop does not have, leaves the flag as it was.
                if (!reply.isError()) settingChanged(group, key, reply.value());
                finished->deleteLater();
            });
}

void AppearanceSettings::settingChanged(const QString& group, const QString& key,
                                        const QVariant& value) {
    const QVariant plain = dbusValue(value);
    if (group == QLatin1String("org.freedesktop.appearance") &&
        key == QLatin1String("color-scheme")) {
        // 1 prefers dark, 2 prefers light, 0 has no preference: then the palette decides.
        const uint scheme = plain.toUInt();
        // A 2 gives light even over a dark palette, and so does any number above it; a value that
        // is not a number converts to 0 and falls to the palette.
        setDark(scheme == 1 || (scheme == 0 && paletteIsDark()));
    } else if (group == QLatin1String("org.gnome.desktop.interface") &&
               key == QLatin1String("enable-animations")) {
        setReduceMotion(!plain.toBool());
    } else if (group == QLatin1String("org.kde.kdeglobals.KDE") &&
               key == QLatin1String("AnimationDurationFactor")) {
        // The factor scales durations, so only 0 turns motion off: 0.5 still animates.
        setReduceMotion(plain.toDouble() == 0);
    }
}

}  // namespace tovo::desktop
