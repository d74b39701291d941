#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Registration.h"

namespace tovo {

// One power source as the system describes it; missing values stay empty and the reading
// rule in the core decides what counts.
struct PowerSourceDescription {
    std::optional<double> currentCapacity;
    std::optional<double> maxCapacity;
    // "Battery Power" while the machine runs on this battery, "AC Power" otherwise.
    std::optional<std::string> powerSourceState;

    bool operator==(const PowerSourceDescription&) const = default;
};

class PowerSources {
public:
    virtual ~PowerSources() = default;

    // The sources in the system's order; empty when there is none (a desktop).
    virtual std::vector<PowerSourceDescription> sources() = 0;
    // Calls changed on the main loop whenever a source changes.
    virtual Registration subscribe(std::function<void()> changed) = 0;
    // Tells the adapter whether changes matter now (a session runs or a pause is in place);
    // an adapter that has to poll polls only while they do.
    virtual void setInterested(bool interested) = 0;
};

}  // namespace tovo
