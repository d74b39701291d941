/*
 * Builds the schedule section's plain values from the model, with the weekdays rotated so that the
 * row starts on the calendar's first weekday.
 */
#include "core/design/ScheduleState.h"

#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"

namespace tovo {

ScheduleState ScheduleState::of(const TovoModel& model, const Calendar& calendar) {
    return ScheduleState{
        .prefs = model.prefs(), .week = weekOf(calendar), .loginItem = model.loginItem()};
}

std::vector<ScheduleDay> ScheduleState::weekOf(const Calendar& calendar) {
    const auto& letters = calendar.veryShortWeekdaySymbols();
    const auto& names = calendar.weekdaySymbols();
    // The calendar counts weekdays from 1, the symbol arrays from 0: a first weekday of 2 gives
    // the indexes 1 to 6, then 0.
    const int first = calendar.firstWeekday() - 1;
    std::vector<ScheduleDay> week;
    for (int k = 0; k < 7; ++k) {
        const int index = (first + k) % 7;
        const auto at = static_cast<size_t>(index);
        week.push_back({index, letters[at], names[at]});
    }
    return week;
}

}  // namespace tovo
