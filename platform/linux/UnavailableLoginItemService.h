#pragma once

#include "core/platform/LoginItemService.h"
#include "platform/linux/FirstUseNotice.h"

namespace tovo {

// Stands in until the autostart entry is written on Linux: never registered, and every
// change fails with "not available yet".
class UnavailableLoginItemService final : public LoginItemService {
public:
    explicit UnavailableLoginItemService(SystemLog& log)
        : notice_(log, "tovo: login item not available yet") {}

    Status status() override {
        notice_();
        return Status::notRegistered;
    }
    std::optional<std::string> registerItem() override {
        notice_();
        return "not available yet";
    }
    std::optional<std::string> unregisterItem() override {
        notice_();
        return "not available yet";
    }

private:
    FirstUseNotice notice_;
};

}  // namespace tovo
