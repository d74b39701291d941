#pragma once

#include <array>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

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

    // The stored form: an object with every key, in the order "scheduleEnabled", "days",
    // "startMinutes", "endMinutes", "pauseOnLowBattery"; the days ascending.
    [[nodiscard]] nlohmann::ordered_json storedForm() const;

    // Reads the stored form. Each key is optional and null counts as missing (missing keys take
    // the defaults); a key present with a value of the wrong type, or a value that is not an
    // object, gives nothing. Integers are accepted as JSON integers or as numbers with an
    // integral value within 64 bits (1440.0). The result is normalised as clamped() does.
    [[nodiscard]] static std::optional<Preferences> fromStoredForm(const nlohmann::json& value);
    [[nodiscard]] static std::optional<Preferences>
    fromStoredForm(const nlohmann::ordered_json& value);
};

// Thrown by from_json when the value is not a valid stored form.
struct PreferencesDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// nlohmann hooks: `json["prefs"] = prefs` and `value.get<Preferences>()`, which throws
// PreferencesDecodeError where fromStoredForm() gives nothing. Writing into a plain nlohmann::json
// sorts the keys; use nlohmann::ordered_json to keep the stored order.
void to_json(nlohmann::json& out, const Preferences& prefs);
void to_json(nlohmann::ordered_json& out, const Preferences& prefs);
void from_json(const nlohmann::json& in, Preferences& prefs);
void from_json(const nlohmann::ordered_json& in, Preferences& prefs);

}  // namespace tovo
