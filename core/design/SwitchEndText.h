#pragma once

#include <string>

#include "core/time/Calendar.h"
#include "core/time/Date.h"

namespace tovo {

// The switch's end as the status texts name it: "until 18:00" while it is less than a day away
// (the clock then names one moment), "until Thu 18:00" from a day on.
std::string untilText(Date end, Date now, const Calendar& calendar);

// The time left until the end, in whole minutes rounded up so that it reads 0:00 only once the
// end is reached: "1:23", and from a day on "1d 5h".
std::string timeLeftText(Date end, Date now);

}  // namespace tovo
