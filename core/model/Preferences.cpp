/*
 * Keeps schedule settings within their limits, merges requested changes into them and tests
 * moments against the weekly window. Out-of-range numbers meet two policies: clamped() silently
 * moves them into range, while applying() refuses the change with an error and runs clamped() only
 * on what passed. Both clamped() overloads share the 64-bit version, so the limits are written
 * once.
 */
#include "core/model/Preferences.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tovo {

Preferences Preferences::clamped() const {
    return WidePreferences{
        scheduleEnabled, {days.begin(), days.end()}, startMinutes, endMinutes, pauseOnLowBattery}
        .clamped();
}

// The start first, then the end against the normalised start, then the days.
Preferences WidePreferences::clamped() const {
    Preferences out;
    out.scheduleEnabled = scheduleEnabled;
    out.pauseOnLowBattery = pauseOnLowBattery;
    const int64_t start =
        std::clamp<int64_t>(startMinutes, 0, Preferences::minutesPerDay - Preferences::step);
    // The start is at most 1410 here, so the cap at 1440 still leaves a full step: start 1435 and
    // end 100 become 1410 and 1440. Times off the grid are not rounded; 545 stays 545.
    const int64_t end = std::min<int64_t>(std::max(endMinutes, start + Preferences::step),
                                          Preferences::minutesPerDay);
    out.startMinutes = static_cast<int>(start);
    out.endMinutes = static_cast<int>(end);
    // A new Preferences holds Monday to Friday, which would otherwise mix with the given days.
    out.days.clear();
    for (int64_t day : days) {
        if (day >= 0 && day <= 6) out.days.insert(static_cast<int>(day));
    }
    return out;
}

bool Preferences::covers(Date date, const Calendar& calendar) const {
    if (!scheduleEnabled) return false;
    const DateComponents fields = calendar.components(date);
    // Calendar weekdays count from 1 for Sunday, the stored days from 0.
    if (!days.contains(fields.weekday - 1)) return false;
    const int minute = fields.hour * 60 + fields.minute;
    return startMinutes <= minute && minute < endMinutes;
}

int Preferences::dayIndex(Date date, const Calendar& calendar) {
    return calendar.weekday(date) - 1;
}

std::string Preferences::clock(int minutes) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return std::string(text, static_cast<size_t>(std::max(n, 0)));
}

namespace {

bool isGridTime(int minutes) {
    return minutes >= 0 && minutes <= Preferences::minutesPerDay &&
           minutes % Preferences::step == 0;
}

}  // namespace

std::variant<Preferences, ControlError> Preferences::applying(const ScheduleChange& change) const {
    const Preferences& base = *this;
    Preferences result = base;
    result.scheduleEnabled = change.enabled.value_or(base.scheduleEnabled);

    if (change.days) {
        if (!std::all_of(change.days->begin(), change.days->end(),
                         [](int day) { return day >= 0 && day <= 6; })) {
            return ControlError::invalid("days are 0 to 6, Sunday first");
        }
        result.days = {change.days->begin(), change.days->end()};
    }

    for (const auto& time : {change.startMinutes, change.endMinutes}) {
        if (time && !isGridTime(*time)) {
            return ControlError::invalid("times run from 00:00 to 24:00 in " +
                                         std::to_string(Preferences::step) + "-minute steps");
        }
    }

    result.startMinutes = change.startMinutes.value_or(base.startMinutes);
    result.endMinutes = change.endMinutes.value_or(base.endMinutes);
    // Checked on the merged values, so moving only the start to 1020 fails against a stored end of
    // 1020.
    if (result.startMinutes >= result.endMinutes) {
        return ControlError::invalid("the window has to start before it ends, within one day");
    }
    // A stored time may be off the grid: a new start of 1020 with a kept end of 1030 passes the
    // check above, and clamping moves the end to 1050.
    return result.clamped();
}

ControlStatus::Schedule Preferences::scheduleStatus() const {
    return {scheduleEnabled, {days.begin(), days.end()}, clock(startMinutes), clock(endMinutes)};
}

}  // namespace tovo
