/*
 * Formats seconds as text using whole-number arithmetic, after one shared conversion that makes
 * any double a non-negative 64-bit count.
 */
#include "core/design/TimeFormat.h"

#include <cstdint>
#include <limits>

namespace tovo {
namespace {

constexpr std::int64_t secondsPerMinute = 60;
constexpr std::int64_t secondsPerHour = 3600;
constexpr std::int64_t secondsPerDay = 86400;

// x truncated toward zero; 0 when negative or NaN; the largest value when it does not fit.
std::int64_t wholeSeconds(double x) {
    // Written as a negated comparison because NaN fails every comparison and so lands here too.
    if (!(x > 0)) {
        return 0;
    }
    // Casting a double of 2^63 or more to a signed 64-bit integer is undefined, so this test must
    // come before the cast.
    if (x >= 0x1p63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(x);
}

// "%02d" for a value from 0 to 59.
void appendTwoDigits(std::string& text, std::int64_t value) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string duration(double seconds) {
    const std::int64_t s = wholeSeconds(seconds);
    if (s >= secondsPerDay) {
        // 104400 seconds are 1 day and a rest of 18000, or 5 hours: "1d 5h".
        return std::to_string(s / secondsPerDay) + "d " +
               std::to_string(s % secondsPerDay / secondsPerHour) + "h";
    }
    std::string text = std::to_string(s / secondsPerHour) + ":";
    appendTwoDigits(text, s % secondsPerHour / secondsPerMinute);
    return text;
}

std::string stopwatch(double seconds) {
    const std::int64_t s = wholeSeconds(seconds);
    std::string text = std::to_string(s / secondsPerHour) + ":";
    // For 3723 seconds the rest after the hour is 123, so 2 minutes, and 3 seconds remain:
    // "1:02:03".
    appendTwoDigits(text, s % secondsPerHour / secondsPerMinute);
    text += ':';
    appendTwoDigits(text, s % secondsPerMinute);
    return text;
}

}  // namespace tovo
