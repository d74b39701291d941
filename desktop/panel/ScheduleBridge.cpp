/*
 * Carries the schedule settings between the model and QML. State comes in through setState, which
 * keeps a copy for the property getters to read and signals what changed. Preference edits go out
 * the other way, as functions applied to the model's own value, so state_ stays as it was until
 * setState brings the result back. The time helpers only compute and leave the state alone.
 */
#include "desktop/panel/ScheduleBridge.h"

#include <QVariantMap>

#include "core/time/TimeOfDay.h"

namespace tovo::desktop {

ScheduleBridge::ScheduleBridge(ScheduleActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

void ScheduleBridge::setState(const ScheduleState& state) {
    // An equal state emits nothing, so no binding is evaluated again for it.
    if (state == state_) return;
    // Compared before state_ is overwritten; the signals follow the assignment, so their handlers
    // read the new values.
    const bool weekChanges = state.week != state_.week;
    state_ = state;
    if (weekChanges) emit weekChanged();
    emit stateChanged();
}

QVariantList ScheduleBridge::days() const {
    QVariantList days;
    for (const int day : state_.prefs.days)
        days.append(day);
    return days;
}

QVariantList ScheduleBridge::week() const {
    QVariantList week;
    for (const ScheduleDay& day : state_.week) {
        week.append(QVariantMap{{QStringLiteral("index"), day.index},
                                {QStringLiteral("letter"), QString::fromStdString(day.letter)},
                                {QStringLiteral("name"), QString::fromStdString(day.name)}});
    }
    return week;
}

// Without a changePrefs action the edit is dropped silently.
void ScheduleBridge::change(PrefsEdit edit) {
    if (actions_.changePrefs) actions_.changePrefs(std::move(edit));
}

void ScheduleBridge::setScheduleEnabled(bool enabled) {
    // The function edits its own copy and returns it; the model changes only when the action
    // assigns the result.
    change([enabled](Preferences prefs) {
        prefs.scheduleEnabled = enabled;
        return prefs;
    });
}

void ScheduleBridge::setDay(int index, bool on) {
    change([index, on](Preferences prefs) {
        if (on) {
            prefs.days.insert(index);
        } else {
            prefs.days.erase(index);
        }
        return prefs.clamped();
    });
}

void ScheduleBridge::setStart(int minutes) {
    // Limited again against the value the model holds then: the end may have moved meanwhile.
    change([minutes](Preferences prefs) {
        // The upper limit leaves one step between the start and the end.
        prefs.startMinutes = limitedTimeOfDay(minutes, 0, prefs.endMinutes - Preferences::step);
        return prefs.clamped();
    });
}

void ScheduleBridge::setEnd(int minutes) {
    change([minutes](Preferences prefs) {
        prefs.endMinutes = limitedTimeOfDay(minutes, prefs.startMinutes + Preferences::step,
                                            Preferences::minutesPerDay);
        return prefs.clamped();
    });
}

void ScheduleBridge::setLaunchAtLogin(bool on) {
    if (actions_.setLaunchAtLogin) actions_.setLaunchAtLogin(on);
}

int ScheduleBridge::typedTime(const QString& text, int lower, int upper) const {
    const auto minutes = parseTimeOfDay(text.toStdString());
    return minutes ? limitedTimeOfDay(*minutes, lower, upper) : -1;
}

int ScheduleBridge::steppedTime(const QString& text, int minutes, int direction, int lower,
                                int upper) const {
    const int from = parseTimeOfDay(text.toStdString()).value_or(minutes);
    return steppedTimeOfDay(from, direction, lower, upper);
}

QString ScheduleBridge::clockText(int minutes) const {
    return QString::fromStdString(Preferences::clock(minutes));
}

}  // namespace tovo::desktop
