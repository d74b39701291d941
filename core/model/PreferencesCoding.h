#pragma once

#include <optional>
#include <stdexcept>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Preferences.h"

namespace tovo {

// The stored form: an object with every key, in the order "scheduleEnabled", "days",
// "startMinutes", "endMinutes", "pauseOnLowBattery"; the days ascending.
[[nodiscard]] nlohmann::ordered_json storedForm(const Preferences& prefs);

// Reads the stored form. Each key is optional and null counts as missing (missing keys take the
// defaults); a key present with a value of the wrong type, or a value that is not an object,
// gives nothing. Integers are accepted as JSON integers or as numbers with an integral value
// within 64 bits (1440.0). The result is normalised as Preferences::clamped() does.
[[nodiscard]] std::optional<Preferences> preferencesFromStoredForm(const nlohmann::json& value);
[[nodiscard]] std::optional<Preferences>
preferencesFromStoredForm(const nlohmann::ordered_json& value);

// Thrown by from_json when the value is not a valid stored form.
struct PreferencesDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// nlohmann hooks: `json["prefs"] = prefs` and `value.get<Preferences>()`, which throws
// PreferencesDecodeError where preferencesFromStoredForm() gives nothing. Writing into a plain
// nlohmann::json sorts the keys; use nlohmann::ordered_json to keep the stored order.
void to_json(nlohmann::json& out, const Preferences& prefs);
void to_json(nlohmann::ordered_json& out, const Preferences& prefs);
void from_json(const nlohmann::json& in, Preferences& prefs);
void from_json(const nlohmann::ordered_json& in, Preferences& prefs);

}  // namespace tovo
