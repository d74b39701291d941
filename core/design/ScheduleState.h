#pragma once

#include <string>
#include <vector>

#include "core/model/LoginItem.h"
#include "core/model/Preferences.h"

namespace tovo {

class Calendar;
class TovoModel;

// One weekday as the schedule's day row shows it.
struct ScheduleDay {
    int index = 0;       // 0 = Sunday ... 6 = Saturday
    std::string letter;  // the locale's very short symbol
    std::string name;    // the full name, for assistive technology
    bool operator==(const ScheduleDay&) const = default;
};

// What the schedule section and the login row show of the model, as plain values.
struct ScheduleState {
    Preferences prefs;
    std::vector<ScheduleDay> week;  // from the locale's first weekday
    LoginItem loginItem;
    bool operator==(const ScheduleState&) const = default;

    static ScheduleState of(const TovoModel& model, const Calendar& calendar);
    // The seven weekdays from the calendar's first weekday.
    static std::vector<ScheduleDay> weekOf(const Calendar& calendar);
};

}  // namespace tovo
