#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tovo::desktop {

// GNOME's shell keeps its top bar, and so the cup, over its overview, where it shows no window
// and gives none the focus: a panel opened from there would stay out of sight, and unfocused
// once the overview closes. Asked over the session bus, the shell leaves the overview; the
// panel asks for the focus again once it has.
class GnomeShellOverview final : public QObject {
    Q_OBJECT
public:
    // Only under GNOME's shell, as the session names its desktop.
    static std::unique_ptr<GnomeShellOverview> fromEnvironment();

    // When the overview is open, asks the shell to leave it and calls left once it has (or
    // once it has not within a moment). Returns at once; nothing is called when the overview
    // is closed or the shell does not answer.
    void leave(std::function<void()> left);

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    GnomeShellOverview();
    void overviewActive(bool active);
    void finish();

    std::function<void()> left_;
    // The shell animates its way out in a quarter of a second.
    static constexpr int waitMilliseconds = 2000;
    // Running while the shell is listened to.
    QTimer giveUp_;
};

}  // namespace tovo::desktop
