#include "core/model/History.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/time/Calendar.h"

namespace tovo {

void History::add(Date from, Date to, const Calendar& calendar) {
    Date cursor = from;
    while (cursor < to) {
        std::optional<Date> dayEnd;
        if (auto start = calendar.startOfDay(cursor)) dayEnd = calendar.addingDays(1, *start);
        const Date segmentEnd = std::min(to, dayEnd.value_or(to));
        if (segmentEnd <= cursor) break;
        totals[calendar.dayKey(cursor)] += segmentEnd - cursor;
        cursor = segmentEnd;
    }
}

bool History::foldOldDays(Date now, const Calendar& calendar) {
    const auto start = calendar.startOfDay(now);
    if (!start) return false;
    const auto cutoff = calendar.addingDays(-retentionDays, *start);
    if (!cutoff) return false;
    // Keys sort in date order, so everything before the cutoff's key is one leading range.
    const auto end = totals.lower_bound(calendar.dayKey(*cutoff));
    if (end == totals.begin()) return false;
    for (auto it = totals.begin(); it != end; ++it)
        carried += it->second;
    totals.erase(totals.begin(), end);
    return true;
}

Seconds History::total(const std::string& dayKey) const {
    const auto it = totals.find(dayKey);
    return it == totals.end() ? Seconds{0} : it->second;
}

Seconds History::allTimeTotal() const {
    Seconds sum = carried;
    for (const auto& [day, seconds] : totals)
        sum += seconds;
    return sum;
}

nlohmann::json storedForm(const History& history) {
    auto totals = nlohmann::json::object();
    for (const auto& [day, seconds] : history.totals)
        totals[day] = seconds.count();
    return {{"totals", std::move(totals)},
            {"carried", history.carried.count()},
            {"sessionCount", history.sessionCount},
            {"lastSessionDuration", history.lastSessionDuration.count()}};
}

namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<Seconds> seconds(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    return Seconds{value.get<double>()};
}

// A whole number that fits, as a decoder of integers accepts it: 3 and 3.0, not 3.5.
std::optional<int64_t> integer(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::trunc(number) != number || std::abs(number) >= 9.2e18) return std::nullopt;
        return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

}  // namespace

std::optional<History> historyFromStoredForm(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    History history;
    if (const auto* totals = member(json, "totals")) {
        if (!totals->is_object()) return std::nullopt;
        for (const auto& [day, value] : totals->items()) {
            const auto amount = seconds(value);
            if (!amount) return std::nullopt;
            history.totals.emplace(day, *amount);
        }
    }
    if (const auto* carried = member(json, "carried")) {
        const auto amount = seconds(*carried);
        if (!amount) return std::nullopt;
        history.carried = *amount;
    }
    if (const auto* count = member(json, "sessionCount")) {
        const auto number = integer(*count);
        if (!number) return std::nullopt;
        history.sessionCount = *number;
    }
    if (const auto* last = member(json, "lastSessionDuration")) {
        const auto amount = seconds(*last);
        if (!amount) return std::nullopt;
        history.lastSessionDuration = *amount;
    }
    return history;
}

}  // namespace tovo
