#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "core/control/ControlError.h"
#include "core/model/Preferences.h"

namespace tovo {

// A partial update of the weekly schedule; an absent field leaves that setting as it is.
struct ScheduleChange {
    std::optional<bool> enabled = {};
    std::optional<std::vector<int>> days = {};
    std::optional<int> startMinutes = {};
    std::optional<int> endMinutes = {};

    bool operator==(const ScheduleChange&) const = default;

    // Validates the change and merges it into base. The battery setting never changes here.
    std::variant<Preferences, ControlError> applied(const Preferences& base) const;
};

}  // namespace tovo
