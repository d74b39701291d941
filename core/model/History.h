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

    std::map<std::string, Seconds> totals;
    Seconds carried{0};
    int64_t sessionCount = 0;
    Seconds lastSessionDuration{0};

    bool operator==(const History&) const = default;

    // Adds the time from `from` to `to` to the days it covers, split at local midnights.
    void add(Date from, Date to, const Calendar& calendar);
    // Moves the days before the retention window into `carried`; whether any moved.
    bool foldOldDays(Date now, const Calendar& calendar);

    Seconds total(const std::string& dayKey) const;
    Seconds allTimeTotal() const;
};

// The stored form: {"totals": {day: seconds}, "carried", "sessionCount",
// "lastSessionDuration"}. Reading takes every member as optional (null counts as missing);
// a member of the wrong type fails the whole value.
nlohmann::json storedForm(const History& history);
std::optional<History> historyFromStoredForm(const nlohmann::json& json);

}  // namespace tovo
