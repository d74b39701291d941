#pragma once

#include <string>

#include "core/time/Calendar.h"
#include "core/time/Date.h"

namespace tovo {

// The end the user gave the switch, held as what the local clock will show then: a change of
// time zone moves it as it moves the schedule's edges, and a clock change moves it as it moves
// any wall-clock timer.
struct SwitchEnd {
    DateComponents wallClock;  // the local reading, in the zone it was set in
    double fraction = 0;       // the part of a second below wallClock.second
    std::string timeZoneId;
    Date date;  // the moment the reading stands for in that zone

    bool operator==(const SwitchEnd&) const = default;

    static SwitchEnd at(Date date, const Calendar& calendar);
    // The same reading on the calendar's clock. A reading that the new zone skips becomes the
    // first moment after the gap; one that it repeats, the first of the two.
    [[nodiscard]] SwitchEnd following(const Calendar& calendar) const;
};

}  // namespace tovo
