#pragma once

#include <optional>
#include <vector>

namespace tovo {

// A partial update of the weekly schedule; an absent field leaves that setting as it is.
struct ScheduleChange {
    std::optional<bool> enabled = {};
    std::optional<std::vector<int>> days = {};
    std::optional<int> startMinutes = {};
    std::optional<int> endMinutes = {};

    bool operator==(const ScheduleChange&) const = default;
};

}  // namespace tovo
