/*
 * Turns typed text into minutes after midnight, moves such minutes along a half-hour grid, and
 * finds the next moment the clock shows them. Parsing and stepping are plain arithmetic; only the
 * search for the next moment asks the calendar, so that days of 23 or 25 hours come out right.
 * Failure at any stage is passed on as an empty optional.
 */
#include "core/time/TimeOfDay.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/text/DecimalInteger.h"

namespace tovo {
namespace {

constexpr int64_t minutesPerDay = 1440;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::optional<int> accepted(int64_t hours, int64_t minutes) {
    if (hours < 0 || hours > 24 || minutes < 0 || minutes > 59) return std::nullopt;
    // 24:30 is 1470 minutes and is capped to 1440.
    return static_cast<int>(std::min(hours * 60 + minutes, minutesPerDay));
}

}  // namespace

std::optional<int> parseTimeOfDay(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto hours = decimalInteger<int64_t>(text.substr(0, colon));
        const auto minutesText = text.substr(colon + 1);
        // Nothing after the colon, as in "9:", counts as zero minutes without being parsed.
        const auto minutes =
            minutesText.empty() ? std::optional<int64_t>(0) : decimalInteger<int64_t>(minutesText);
        if (!hours || !minutes) return std::nullopt;
        return accepted(*hours, *minutes);
    }
    const auto number = decimalInteger<int64_t>(text);
    if (!number) return std::nullopt;
    // The length of what was typed tells hours alone from hours and minutes.
    if (text.size() == 3 || text.size() == 4) return accepted(*number / 100, *number % 100);
    if (text.size() == 1 || text.size() == 2) return accepted(*number, 0);
    return std::nullopt;
}

int limitedTimeOfDay(int minutes, int lower, int upper) {
    return std::min(std::max(minutes, lower), upper);
}

int steppedTimeOfDay(int minutes, int direction, int lower, int upper) {
    constexpr int grid = 30;
    // Floor and ceiling that hold for negative minutes too.
    const int below = minutes >= 0 ? minutes / grid : -((-minutes + grid - 1) / grid);
    const int above = minutes >= 0 ? (minutes + grid - 1) / grid : -(-minutes / grid);
    // Stepping from the far side makes one formula serve times on and off the grid: 555 goes up to
    // 18 * 30 + 30 = 570 and down to 19 * 30 - 30 = 540, while 540 goes to 570 or 510.
    const int stepped = direction >= 0 ? below * grid + grid : above * grid - grid;
    return limitedTimeOfDay(stepped, lower, upper);
}

std::optional<Date> nextTimeOfDay(int minutes, Date now, const Calendar& calendar) {
    if (minutes < 0 || minutes > minutesPerDay) return std::nullopt;
    const auto today = calendar.startOfDay(now);
    if (!today) return std::nullopt;
    // dateOnDay refuses hour 24, so 1440 is answered from the start of the day.
    if (minutes == minutesPerDay) return calendar.addingDays(1, *today);
    // Strictly later: a time equal to now moves on to tomorrow.
    if (auto date = calendar.dateOnDay(now, minutes / 60, minutes % 60); date && *date > now) {
        return date;
    }
    const auto tomorrow = calendar.addingDays(1, *today);
    if (!tomorrow) return std::nullopt;
    return calendar.dateOnDay(*tomorrow, minutes / 60, minutes % 60);
}

}  // namespace tovo
