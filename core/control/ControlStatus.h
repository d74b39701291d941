#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/time/Date.h"

namespace tovo {

// The application's state as reported over the control socket.
struct ControlStatus {
    struct Schedule {
        bool enabled = false;
        std::vector<int> days;  // ascending
        std::string start;      // "HH:MM"
        std::string end;        // "HH:MM"
        bool operator==(const Schedule&) const = default;
    };
    struct Hold {
        std::string id;
        std::string agent;
        int32_t pid = 0;
        Date since;
        bool operator==(const Hold&) const = default;
    };

    bool on = false;
    bool pausedForBattery = false;
    Schedule schedule;
    std::vector<Hold> holds;
    // Why a running session cannot keep the machine awake right now; absent when it can.
    std::optional<std::string> keepAwakeFailure;
    // When the user's switch turns itself off again, while such an end is set.
    std::optional<Date> until;

    bool operator==(const ControlStatus&) const = default;

    // The compact JSON text with sorted keys that a successful reply carries under "status".
    std::string encoded() const;
};

}  // namespace tovo
