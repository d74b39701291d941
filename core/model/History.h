#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/time/Date.h"

namespace tovo {

class Calendar;

// Time kept awake per local calendar day, keyed "yyyy-MM-dd", plus what has been folded out
// of the day totals and the session figures.
struct History {
    static constexpr int retentionDays = 189;
    // What one day's key can collect: a day and the longest change of zone in it.
    static constexpr Seconds longestDay{2 * 86400};
    // Beyond any real use, and small enough that sums of such values stay finite.
    static constexpr Seconds mostSeconds{1e12};

    std::map<std::string, Seconds> totals;
    Seconds carried{0};
    int64_t sessionCount = 0;
    Seconds lastSessionDuration{0};

    bool operator==(const History&) const = default;

    // Adds the time from `from` to `to` to the days it covers, split at local midnights.
    void add(Date from, Date to, const Calendar& calendar);
    // Moves the days before the retention window into `carried`; whether any moved.
    bool foldOldDays(Date now, const Calendar& calendar);

    // Counts a session begun; the count stops at the largest value rather than wrap.
    void countSession();

    Seconds total(const std::string& dayKey) const;
    Seconds allTimeTotal() const;
};

// The stored form: {"totals": {day: seconds}, "carried", "sessionCount",
// "lastSessionDuration"}. Reading takes every member as optional (null counts as missing);
// a member of the wrong type fails the whole value, and a number out of the range the model
// writes is clamped into it.
nlohmann::json storedForm(const History& history);
std::optional<History> historyFromStoredForm(const nlohmann::json& json);

}  // namespace tovo
