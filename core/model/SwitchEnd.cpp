#include "core/model/SwitchEnd.h"

#include <cmath>
#include <cstdint>

#include "core/time/CivilDate.h"

namespace tovo {

SwitchEnd SwitchEnd::at(Date date, const Calendar& calendar) {
    const double seconds = secondsSince1970(date);
    return {calendar.components(date), seconds - std::floor(seconds), calendar.timeZoneId(), date};
}

SwitchEnd SwitchEnd::following(const Calendar& calendar) const {
    if (calendar.timeZoneId() == timeZoneId) return *this;
    // Local noon of the reading's day, taken as UTC and moved by the new zone's offset, lies on
    // that day in the new zone whatever daylight saving does around midnight.
    constexpr int64_t secondsPerDay = 86400;
    const int64_t days = CivilDate{wallClock.year, wallClock.month, wallClock.day}.days();
    const Date noon = dateFromSecondsSince1970(static_cast<double>(days * secondsPerDay) + 43200);
    const Date onTheDay = noon - Seconds{calendar.secondsFromGMT(noon)};
    SwitchEnd moved = *this;
    moved.timeZoneId = calendar.timeZoneId();
    if (const auto whole =
            calendar.dateOnDay(onTheDay, wallClock.hour, wallClock.minute, wallClock.second)) {
        moved.date = *whole + Seconds{fraction};
    }
    return moved;
}

}  // namespace tovo
