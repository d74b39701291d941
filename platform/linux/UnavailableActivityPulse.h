#pragma once

#include "core/platform/ActivityPulse.h"
#include "platform/linux/FirstUseNotice.h"

namespace tovo {

// Stands in until the activity pulse reaches the desktop on Linux: posts nothing, never
// trusted.
class UnavailableActivityPulse final : public ActivityPulse {
public:
    explicit UnavailableActivityPulse(SystemLog& log)
        : notice_(log, "tovo: activity pulse not available yet") {}

    void post() override { notice_(); }
    bool isTrusted(bool /*prompt*/) override {
        notice_();
        return false;
    }

private:
    FirstUseNotice notice_;
};

}  // namespace tovo
