/*
 * Translates preferences to and from JSON, with one set of templates serving both the sorted and
 * the insertion-ordered JSON type. Reading starts from the defaults, overlays the members present
 * in 64-bit form and clamps once at the end. A wrong type therefore rejects the whole value, while
 * a number out of range is only corrected. The public functions and the nlohmann hooks are thin
 * wrappers that differ in how they report failure.
 */
#include "core/model/PreferencesCoding.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace tovo {

namespace {

template <typename Json> std::optional<bool> readBool(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.template get<bool>();
}

// A JSON integer, or a number with an integral value, within 64 bits.
template <typename Json> std::optional<int64_t> readInteger(const Json& value) {
    // nlohmann's is_number_integer() is also true for unsigned values, so those are excluded here
    // and get their own range check below; read directly as int64_t, 2^63 would turn negative.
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
    // Held in 64 bits until clamped: a stored start of 3000000000 becomes 1410 instead of wrapping
    // in an int.
    WidePreferences wide{defaults.scheduleEnabled,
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
        // The stored list replaces the default days rather than adding to them, so an empty array
        // means no days at all.
        wide.days.clear();
        for (const auto& element : *v) {
            const auto day = readInteger(element);
            if (!day) return std::nullopt;
            // A day such as 9 is accepted here and dropped by clamped(), whereas 1.5 or "1" has
            // already failed the decode.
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
    return wide.clamped();
}

template <typename Json> Json encode(const Preferences& prefs) {
    Json out = Json::object();
    // The order of these assignments is the key order of the ordered form.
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
    // Assigned only after a successful decode, so a throw leaves the caller's preferences
    // untouched.
    prefs = std::move(*value);
}

}  // namespace

nlohmann::ordered_json storedForm(const Preferences& prefs) {
    return encode<nlohmann::ordered_json>(prefs);
}

std::optional<Preferences> preferencesFromStoredForm(const nlohmann::json& value) {
    return decode(value);
}

std::optional<Preferences> preferencesFromStoredForm(const nlohmann::ordered_json& value) {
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

}  // namespace tovo
