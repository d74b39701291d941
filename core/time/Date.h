#pragma once

#include <chrono>

namespace tovo {

// Durations are seconds as floating-point numbers; a point in time is such a duration since
// 1970-01-01 00:00:00 UTC, so it round-trips through JSON numbers without loss.
using Seconds = std::chrono::duration<double>;
using Date = std::chrono::time_point<std::chrono::system_clock, Seconds>;

constexpr double secondsSince1970(Date date) {
    return date.time_since_epoch().count();
}

constexpr Date dateFromSecondsSince1970(double seconds) {
    return Date{Seconds{seconds}};
}

}  // namespace tovo
