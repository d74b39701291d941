#pragma once

#include "core/platform/SystemEvents.h"
#include "platform/linux/FirstUseNotice.h"

namespace tovo {

// Stands in until sleep, wake and clock changes are read on Linux: delivers nothing.
class UnavailableSystemEvents final : public SystemEvents {
public:
    explicit UnavailableSystemEvents(SystemLog& log)
        : notice_(log, "tovo: sleep, wake and clock change events not available yet") {}

    Registration subscribe(Handlers /*handlers*/) override {
        notice_();
        return {};
    }

private:
    FirstUseNotice notice_;
};

}  // namespace tovo
