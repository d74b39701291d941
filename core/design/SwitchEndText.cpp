/*
 * Words the switch's end as a clock time and as the time left, both measured from the caller's
 * now.
 */
#include "core/design/SwitchEndText.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "core/design/TimeFormat.h"

namespace tovo {

std::string untilText(Date end, Date now, const Calendar& calendar) {
    const auto local = calendar.components(end);
    std::string text = "until ";
    if (end - now >= Seconds{86400}) {
        // The calendar's weekday starts at 1, the symbols at 0.
        text += calendar.shortWeekdaySymbols()[static_cast<std::size_t>(local.weekday - 1)] + " ";
    }
    std::array<char, 8> clock{};
    std::snprintf(clock.data(), clock.size(), "%02d:%02d", local.hour, local.minute);
    return text + clock.data();
}

std::string timeLeftText(Date end, Date now) {
    const double left = (end - now).count();
    // Rounding up makes up for duration() dropping seconds: 61 seconds become 120 and read "0:02".
    // An end already past counts as 0.
    return duration(left > 0 ? std::ceil(left / 60) * 60 : 0);
}

}  // namespace tovo
