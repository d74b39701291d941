#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/platform/PowerSources.h"
#include "core/platform/Subscribers.h"
#include "platform/linux/BusConnection.h"

namespace tovo {

// Power sources as UPower on the system bus knows them. Its change signals only mark what was
// read as stale, so nothing is read while nobody asks.
class UPowerPowerSources final : public PowerSources {
public:
    using OpenResult = std::variant<std::unique_ptr<UPowerPowerSources>, std::string>;

    // Reads the devices once; says why when UPower does not answer.
    static OpenResult open(BusConnection& systemBus, SystemLog& log);

    std::vector<PowerSourceDescription> sources() override;
    Registration subscribe(std::function<void()> changed) override;
    // Signals arrive whether or not anyone is interested; there is nothing to poll.
    void setInterested(bool /*interested*/) override {}

    // What one UPower device says about itself; missing properties stay empty.
    struct Device {
        std::optional<std::uint32_t> type;
        std::optional<bool> powerSupply;
        std::optional<bool> isPresent;
        std::optional<double> percentage;
        std::optional<double> energy;
        std::optional<double> energyFull;
        std::optional<std::uint32_t> state;
    };
    // The batteries that power the machine, in UPower's order.
    static std::vector<PowerSourceDescription> describe(const std::vector<Device>& devices,
                                                        std::optional<bool> onBattery);

    static constexpr std::uint64_t callTimeoutMicroseconds = 2'000'000;

private:
    UPowerPowerSources(BusConnection& systemBus, SystemLog& log);
    std::optional<std::string> refresh();
    void changed();

    BusConnection& bus_;
    SystemLog& log_;
    std::vector<PowerSourceDescription> sources_;
    bool stale_ = true;
    bool failureLogged_ = false;
    Subscribers<std::function<void()>> subscribers_;
    BusSlot propertiesChanged_;
    BusSlot devicesChanged_;
};

}  // namespace tovo
