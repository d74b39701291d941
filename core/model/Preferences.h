#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "core/control/ControlError.h"
#include "core/control/ControlStatus.h"
#include "core/control/ScheduleChange.h"
#include "core/time/Calendar.h"
#include "core/time/Date.h"

namespace tovo {

// The user's persisted settings: the weekly schedule and the low-battery pause.
// A plain value, equal by all fields (the day sets compared as sets).
struct Preferences {
    static constexpr int step = 30;             // the grid of times, in minutes
    static constexpr int minutesPerDay = 1440;  // minutes in a day on the clock

    bool scheduleEnabled = false;
    std::set<int> days{1, 2, 3, 4, 5};  // 0 = Sunday ... 6 = Saturday
    int startMinutes = 540;             // after local midnight, inclusive
    int endMinutes = 1020;              // after local midnight, exclusive
    bool pauseOnLowBattery = true;

    friend bool operator==(const Preferences&, const Preferences&) = default;

    // The normalised copy: days in 0...6, 0 <= start <= 1410, start + 30 <= end <= 1440.
    [[nodiscard]] Preferences clamped() const;

    // Validates the change and merges it into these settings. The battery setting never
    // changes here.
    [[nodiscard]] std::variant<Preferences, ControlError>
    applying(const ScheduleChange& change) const;

    // The schedule as the control channel reports it.
    [[nodiscard]] ControlStatus::Schedule scheduleStatus() const;

    // Whether the window covers the moment in the calendar's zone (seconds are ignored).
    [[nodiscard]] bool covers(Date date, const Calendar& calendar) const;

    // The calendar's very short weekday symbols, Sunday first.
    // Defined here so that only a program that shows the letters links the weekday names.
    [[nodiscard]] static std::array<std::string, 7> dayLetters(const Calendar& calendar) {
        return calendar.veryShortWeekdaySymbols();
    }

    // The calendar's weekday of the date minus 1: 0 = Sunday ... 6 = Saturday.
    [[nodiscard]] static int dayIndex(Date date, const Calendar& calendar);

    // Minutes as "HH:MM" ("%02d:%02d" of minutes / 60 and minutes mod 60): 545 -> "09:05",
    // 1440 -> "24:00".
    [[nodiscard]] static std::string clock(int minutes);
};

// Settings in 64-bit integers, as a stored form may hold them, so that clamped() moves numbers
// beyond `int` into range rather than wrapping them.
struct WidePreferences {
    bool scheduleEnabled;
    std::set<std::int64_t> days;
    std::int64_t startMinutes;
    std::int64_t endMinutes;
    bool pauseOnLowBattery;

    [[nodiscard]] Preferences clamped() const;
};

}  // namespace tovo
