#pragma once

#include <string>

#include "core/time/Date.h"

namespace tovo {

// The two time formats of the interface. Both first truncate the seconds to a whole
// number, counting negative values as 0. Non-finite input, which the design leaves open: NaN
// counts as 0 and values beyond what 64 bits hold count as the largest 64-bit number.

// Hours and minutes, "%d:%02d" (0:00, 2:15, 23:59); from one day on, days and hours ("1d 5h").
// Seconds are dropped, never rounded.
std::string duration(double seconds);
inline std::string duration(Seconds seconds) {
    return duration(seconds.count());
}

// Hours, minutes and seconds, "%d:%02d:%02d" (0:00:00, 1:02:03, 27:00:00); the hours are not
// limited to a day.
std::string stopwatch(double seconds);
inline std::string stopwatch(Seconds seconds) {
    return stopwatch(seconds.count());
}

}  // namespace tovo
