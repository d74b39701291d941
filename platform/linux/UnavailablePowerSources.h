#pragma once

#include "core/platform/PowerSources.h"
#include "platform/linux/FirstUseNotice.h"

namespace tovo {

// Stands in until power sources are read on Linux: no source, so the battery never pauses.
class UnavailablePowerSources final : public PowerSources {
public:
    explicit UnavailablePowerSources(SystemLog& log)
        : notice_(log, "tovo: power sources not available yet") {}

    std::vector<PowerSourceDescription> sources() override {
        notice_();
        return {};
    }
    Registration subscribe(std::function<void()> /*changed*/) override {
        notice_();
        return {};
    }
    void setInterested(bool /*interested*/) override { notice_(); }

private:
    FirstUseNotice notice_;
};

}  // namespace tovo
