/*
 * Merges a partial change into a copy of the given preferences and checks it on the way. The first
 * rule broken returns an error, and the base is left untouched.
 */
#include "core/control/ScheduleChange.h"

#include <algorithm>

namespace tovo {

namespace {

// Both ends of the day count, so a window can end at 24:00.
bool isGridTime(int minutes) {
    return minutes >= 0 && minutes <= Preferences::minutesPerDay &&
           minutes % Preferences::step == 0;
}

}  // namespace

std::variant<Preferences, ControlError> ScheduleChange::applied(const Preferences& base) const {
    Preferences result = base;
    result.scheduleEnabled = enabled.value_or(base.scheduleEnabled);

    if (days) {
        if (!std::all_of(days->begin(), days->end(),
                         [](int day) { return day >= 0 && day <= 6; })) {
            return ControlError::invalid("days are 0 to 6, Sunday first");
        }
        result.days = {days->begin(), days->end()};
    }

    for (const auto& time : {startMinutes, endMinutes}) {
        if (time && !isGridTime(*time)) {
            return ControlError::invalid("times run from 00:00 to 24:00 in " +
                                         std::to_string(Preferences::step) + "-minute steps");
        }
    }

    result.startMinutes = startMinutes.value_or(base.startMinutes);
    result.endMinutes = endMinutes.value_or(base.endMinutes);
    // Compares the merged times, so a change to one is checked against the other's existing value:
    // a start of 660 against a stored end of 600 is refused.
    if (result.startMinutes >= result.endMinutes) {
        return ControlError::invalid("the window has to start before it ends, within one day");
    }
    return result.clamped();
}

}  // namespace tovo
