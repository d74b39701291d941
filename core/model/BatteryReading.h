#pragma once

#include <optional>
#include <vector>

#include "core/platform/PowerSources.h"

namespace tovo {

struct BatteryReading {
    // Below this charge on battery power, a session pauses.
    static constexpr double lowPercent = 15;

    double percent = 0;
    bool onBattery = false;

    bool isLow() const { return onBattery && percent < lowPercent; }
    bool operator==(const BatteryReading&) const = default;
};

// The reading of the first source with a current and a positive maximum capacity; nothing
// when no source has them (a desktop).
std::optional<BatteryReading> batteryReading(const std::vector<PowerSourceDescription>& sources);

}  // namespace tovo
