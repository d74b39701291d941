#pragma once

#include "core/platform/LoginItemService.h"

namespace tovo {

// The application's registration to start at login, as the panel's switch shows it.
class LoginItem {
public:
    enum Value { off, on, needsApproval };

    constexpr LoginItem(Value value = off) : value_(value) {}
    // enabled is on and requiresApproval needs approval; anything else is off.
    explicit constexpr LoginItem(LoginItemService::Status status)
        : value_(status == LoginItemService::Status::enabled            ? on
                 : status == LoginItemService::Status::requiresApproval ? needsApproval
                                                                        : off) {}

    constexpr Value value() const { return value_; }
    // A registration that waits for the user's approval shows as switched on.
    constexpr bool isOn() const { return value_ != off; }

    constexpr bool operator==(const LoginItem&) const = default;

private:
    Value value_;
};

}  // namespace tovo
