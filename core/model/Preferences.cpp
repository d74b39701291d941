#include "core/model/Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

namespace tovo {

namespace {

// The normalisation on 64-bit values, so that stored numbers beyond `int` are moved
// into range rather than wrapped: the start first, then the end against the normalised start,
// then the days.
struct Wide {
    bool scheduleEnabled;
    std::set<int64_t> days;
    int64_t startMinutes;
    int64_t endMinutes;
    bool pauseOnLowBattery;
};

Preferences normalised(const Wide& wide) {
    Preferences out;
    out.scheduleEnabled = wide.scheduleEnabled;
    out.pauseOnLowBattery = wide.pauseOnLowBattery;
    const int64_t start =
        std::clamp<int64_t>(wide.startMinutes, 0, Preferences::minutesPerDay - Preferences::step);
    const int64_t end = std::min<int64_t>(std::max(wide.endMinutes, start + Preferences::step),
                                          Preferences::minutesPerDay);
    out.startMinutes = static_cast<int>(start);
    out.endMinutes = static_cast<int>(end);
    out.days.clear();
    for (int64_t day : wide.days) {
        if (day >= 0 && day <= 6) out.days.insert(static_cast<int>(day));
    }
    return out;
}

template <typename Json> std::optional<bool> readBool(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.template get<bool>();
}

// A JSON integer, or a number with an integral value, within 64 bits.
template <typename Json> std::optional<int64_t> readInteger(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.template get<int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto n = value.template get<uint64_t>();
        if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(n);
    }
    if (value.is_number_float()) {
        const double d = value.template get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

template <typename Json> std::optional<Preferences> decode(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const Preferences defaults;
    Wide wide{defaults.scheduleEnabled,
              {defaults.days.begin(), defaults.days.end()},
              defaults.startMinutes,
              defaults.endMinutes,
              defaults.pauseOnLowBattery};

    // A member that is absent or null keeps its default.
    auto member = [&value](const char* key) -> const Json* {
        const auto found = value.find(key);
        if (found == value.end() || found->is_null()) return nullptr;
        return &*found;
    };

    if (const Json* v = member("scheduleEnabled")) {
        const auto b = readBool(*v);
        if (!b) return std::nullopt;
        wide.scheduleEnabled = *b;
    }
    if (const Json* v = member("days")) {
        if (!v->is_array()) return std::nullopt;
        wide.days.clear();
        for (const auto& element : *v) {
            const auto day = readInteger(element);
            if (!day) return std::nullopt;
            wide.days.insert(*day);
        }
    }
    if (const Json* v = member("startMinutes")) {
        const auto n = readInteger(*v);
        if (!n) return std::nullopt;
        wide.startMinutes = *n;
    }
    if (const Json* v = member("endMinutes")) {
        const auto n = readInteger(*v);
        if (!n) return std::nullopt;
        wide.endMinutes = *n;
    }
    if (const Json* v = member("pauseOnLowBattery")) {
        const auto b = readBool(*v);
        if (!b) return std::nullopt;
        wide.pauseOnLowBattery = *b;
    }
    return normalised(wide);
}

template <typename Json> Json encode(const Preferences& prefs) {
    Json out = Json::object();
    out["scheduleEnabled"] = prefs.scheduleEnabled;
    Json days = Json::array();
    for (int day : prefs.days)
        days.push_back(day);
    out["days"] = std::move(days);
    out["startMinutes"] = prefs.startMinutes;
    out["endMinutes"] = prefs.endMinutes;
    out["pauseOnLowBattery"] = prefs.pauseOnLowBattery;
    return out;
}

template <typename Json> void decodeOrThrow(const Json& in, Preferences& prefs) {
    auto value = decode(in);
    if (!value) throw PreferencesDecodeError("invalid preferences");
    prefs = std::move(*value);
}

}  // namespace

Preferences Preferences::clamped() const {
    return normalised(Wide{
        scheduleEnabled, {days.begin(), days.end()}, startMinutes, endMinutes, pauseOnLowBattery});
}

bool Preferences::covers(Date date, const Calendar& calendar) const {
    if (!scheduleEnabled) return false;
    const DateComponents fields = calendar.components(date);
    if (!days.contains(fields.weekday - 1)) return false;
    const int minute = fields.hour * 60 + fields.minute;
    return startMinutes <= minute && minute < endMinutes;
}

int Preferences::dayIndex(Date date, const Calendar& calendar) {
    return calendar.weekday(date) - 1;
}

std::string Preferences::clock(int minutes) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return std::string(text, static_cast<size_t>(std::max(n, 0)));
}

nlohmann::ordered_json Preferences::storedForm() const {
    return encode<nlohmann::ordered_json>(*this);
}

std::optional<Preferences> Preferences::fromStoredForm(const nlohmann::json& value) {
    return decode(value);
}

std::optional<Preferences> Preferences::fromStoredForm(const nlohmann::ordered_json& value) {
    return decode(value);
}

void to_json(nlohmann::json& out, const Preferences& prefs) {
    out = encode<nlohmann::json>(prefs);
}

void to_json(nlohmann::ordered_json& out, const Preferences& prefs) {
    out = encode<nlohmann::ordered_json>(prefs);
}

void from_json(const nlohmann::json& in, Preferences& prefs) {
    decodeOrThrow(in, prefs);
}

void from_json(const nlohmann::ordered_json& in, Preferences& prefs) {
    decodeOrThrow(in, prefs);
}

namespace {

bool isGridTime(int minutes) {
    return minutes >= 0 && minutes <= Preferences::minutesPerDay &&
           minutes % Preferences::step == 0;
}

}  // namespace

std::variant<Preferences, ControlError> Preferences::applying(const ScheduleChange& change) const {
    const Preferences& base = *this;
    Preferences result = base;
    result.scheduleEnabled = change.enabled.value_or(base.scheduleEnabled);

    if (change.days) {
        if (!std::all_of(change.days->begin(), change.days->end(),
                         [](int day) { return day >= 0 && day <= 6; })) {
            return ControlError::invalid("days are 0 to 6, Sunday first");
        }
        result.days = {change.days->begin(), change.days->end()};
    }

    for (const auto& time : {change.startMinutes, change.endMinutes}) {
        if (time && !isGridTime(*time)) {
            return ControlError::invalid("times run from 00:00 to 24:00 in " +
                                         std::to_string(Preferences::step) + "-minute steps");
        }
    }

    result.startMinutes = change.startMinutes.value_or(base.startMinutes);
    result.endMinutes = change.endMinutes.value_or(base.endMinutes);
    if (result.startMinutes >= result.endMinutes) {
        return ControlError::invalid("the window has to start before it ends, within one day");
    }
    return result.clamped();
}

ControlStatus::Schedule Preferences::scheduleStatus() const {
    return {scheduleEnabled, {days.begin(), days.end()}, clock(startMinutes), clock(endMinutes)};
}

}  // namespace tovo
