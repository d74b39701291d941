#pragma once

#include <filesystem>
#include <vector>

#include "core/platform/MainLoop.h"
#include "core/platform/PowerSources.h"
#include "core/platform/Subscribers.h"

namespace tovo {

// Power sources read from the kernel's power-supply class, for machines without UPower. The
// kernel sends no change notification, so the folder is read again every minute, and only
// while someone is interested.
class SysfsPowerSources final : public PowerSources {
public:
    // root: the power-supply class folder, normally /sys/class/power_supply.
    SysfsPowerSources(MainLoop& loop, std::filesystem::path root);

    std::vector<PowerSourceDescription> sources() override;
    Registration subscribe(std::function<void()> changed) override;
    void setInterested(bool interested) override;

    // The batteries under root, by name; empty when there is none or root is unreadable.
    static std::vector<PowerSourceDescription> read(const std::filesystem::path& root);

    static constexpr Seconds pollInterval{60.0};
    static constexpr Seconds pollTolerance{6.0};

private:
    void poll();

    MainLoop& loop_;
    std::filesystem::path root_;
    Subscribers<std::function<void()>> changed_;
    std::vector<PowerSourceDescription> lastRead_;
    Registration poller_;
};

}  // namespace tovo
