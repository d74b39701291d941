#pragma once

#include <optional>
#include <string_view>

#include "core/time/Calendar.h"
#include "core/time/Date.h"

namespace tovo {

// A time of day as a person types it into a time field, in minutes after midnight (0 to 1440):
// "17:30", "9:" (09:00), "930" or "0930" (hours and minutes), "8" or "24" (hours alone). White
// space around it is ignored; hours above 24, minutes above 59, negative numbers and other
// lengths give nothing, and anything past 24:00 counts as 24:00.
std::optional<int> parseTimeOfDay(std::string_view text);

// Minutes pulled into lower...upper: raised to the lower bound first, then lowered to the upper,
// so a range that is empty by mistake still gives its upper bound.
int limitedTimeOfDay(int minutes, int lower, int upper);

// One arrow key's step on the half-hour grid (direction +1 up, -1 down), limited to
// lower...upper. A time off the grid first snaps to it in the direction of travel: 09:15 goes
// up to 09:30 and down to 09:00.
int steppedTimeOfDay(int minutes, int direction, int lower, int upper);

// The next moment after now at which the local clock shows the time of day: today's, or
// tomorrow's when today's has passed. 1440 is the coming midnight. A time that the clock skips
// gives the first moment after the gap, as the schedule's edges do.
std::optional<Date> nextTimeOfDay(int minutes, Date now, const Calendar& calendar);

}  // namespace tovo
