#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

#include "core/design/ScheduleState.h"

namespace tovo::desktop {

// A change of the preferences, made on the value the model holds when the change arrives, so
// that a change made meanwhile elsewhere (the control socket) is kept.
using PrefsEdit = std::function<Preferences(const Preferences&)>;

struct ScheduleActions {
    // Assigns the edited preferences to the model, once.
    std::function<void(PrefsEdit)> changePrefs;
    std::function<void(bool)> setLaunchAtLogin;
};

// The schedule section's and login row's way to the model, and the time fields' rules.
class ScheduleBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool scheduleEnabled READ scheduleEnabled NOTIFY stateChanged)
    Q_PROPERTY(QVariantList days READ days NOTIFY stateChanged)
    Q_PROPERTY(int start READ start NOTIFY stateChanged)
    Q_PROPERTY(int end READ end NOTIFY stateChanged)
    Q_PROPERTY(bool loginOn READ loginOn NOTIFY stateChanged)
    // Rebuilt only when the locale changes, so that the day chips are not.
    Q_PROPERTY(QVariantList week READ week NOTIFY weekChanged)
public:
    explicit ScheduleBridge(ScheduleActions actions, QObject* parent = nullptr);

    void setState(const ScheduleState& state);
    const ScheduleState& state() const { return state_; }

    bool scheduleEnabled() const { return state_.prefs.scheduleEnabled; }
    QVariantList days() const;
    int start() const { return state_.prefs.startMinutes; }
    int end() const { return state_.prefs.endMinutes; }
    bool loginOn() const { return state_.loginItem.isOn(); }
    // Each day as {index, letter, name}.
    QVariantList week() const;

    Q_INVOKABLE void setScheduleEnabled(bool enabled);
    Q_INVOKABLE void setDay(int index, bool on);
    Q_INVOKABLE void setStart(int minutes);
    Q_INVOKABLE void setEnd(int minutes);
    Q_INVOKABLE void setLaunchAtLogin(bool on);

    // The time fields' rules. The typed text as minutes limited to lower...upper, or -1 when
    // it does not read as a time.
    Q_INVOKABLE int typedTime(const QString& text, int lower, int upper) const;
    // One arrow step from the typed text, or from minutes when the text does not read.
    Q_INVOKABLE int steppedTime(const QString& text, int minutes, int direction, int lower,
                                int upper) const;
    Q_INVOKABLE QString clockText(int minutes) const;

signals:
    void stateChanged();
    void weekChanged();

private:
    void change(PrefsEdit edit);

    ScheduleActions actions_;
    ScheduleState state_;
};

}  // namespace tovo::desktop
