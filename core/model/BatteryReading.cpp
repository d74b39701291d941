/*
 * Reduces a list of power sources to one charge percentage and a battery flag.
 */
#include "core/model/BatteryReading.h"

namespace tovo {

std::optional<BatteryReading> batteryReading(const std::vector<PowerSourceDescription>& sources) {
    for (const auto& source : sources) {
        // The maximum is the divisor below, so zero must be skipped.
        if (!source.currentCapacity || !source.maxCapacity || !(*source.maxCapacity > 0)) continue;
        return BatteryReading{*source.currentCapacity / *source.maxCapacity * 100,
                              source.powerSourceState == "Battery Power"};
    }
    return std::nullopt;
}

}  // namespace tovo
