#include "core/model/History.h"

#include <algorithm>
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

void History::countSession() {
    if (sessionCount < std::numeric_limits<int64_t>::max()) ++sessionCount;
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

// Seconds as the model can have written them: never negative, never so large that adding them
// up overflows. A store edited by hand or by another program may hold anything.
std::optional<Seconds> seconds(const nlohmann::json& value, double most) {
    if (!value.is_number()) return std::nullopt;
    return Seconds{std::clamp(value.get<double>(), 0.0, most)};
}

// A whole number, as a decoder of integers accepts it (3 and 3.0, not 3.5), clamped to the
// counts the model can reach: a negative count is none, and one too large for the type is the
// largest, which counting on leaves as it is.
std::optional<int64_t> count(const nlohmann::json& value) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() > uint64_t(most) ? most : value.get<int64_t>();
    }
    if (value.is_number_integer()) return std::max<int64_t>(value.get<int64_t>(), 0);
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::trunc(number) != number) return std::nullopt;
        if (number <= 0) return 0;
        // 2^63 is the first double beyond the type.
        return number >= 0x1p63 ? most : static_cast<int64_t>(number);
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
            const auto amount = seconds(value, History::longestDay.count());
            if (!amount) return std::nullopt;
            history.totals.emplace(day, *amount);
        }
    }
    if (const auto* carried = member(json, "carried")) {
        const auto amount = seconds(*carried, History::mostSeconds.count());
        if (!amount) return std::nullopt;
        history.carried = *amount;
    }
    if (const auto* stored = member(json, "sessionCount")) {
        const auto number = count(*stored);
        if (!number) return std::nullopt;
        history.sessionCount = *number;
    }
    if (const auto* last = member(json, "lastSessionDuration")) {
        const auto amount = seconds(*last, History::mostSeconds.count());
        if (!amount) return std::nullopt;
        history.lastSessionDuration = *amount;
    }
    return history;
}

}  // namespace tovo
