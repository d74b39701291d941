#pragma once

#include <functional>
#include <string>
#include <variant>

#include "core/commands/ApplicationLauncher.h"
#include "core/control/ControlError.h"
#include "core/control/ControlRequest.h"
#include "core/control/ControlStatus.h"
#include "core/time/Date.h"

namespace tovo {

inline constexpr Seconds launchingSendTimeout{2.0};
inline constexpr Seconds applicationStartWait{5.0};
inline constexpr Seconds applicationProbeInterval{0.1};

// Delivers a request to the application. When nothing listens and the request can turn
// something on, launches the application and sends again as soon as its socket accepts, for up
// to `wait` after the launch. A Tovo that holds the instance lock but does not answer is
// waited for as long, whatever the request, and never launched beside. Never throws.
std::variant<ControlStatus, ControlError>
sendLaunching(const ControlRequest& request, const std::string& path, Seconds wait,
              const std::function<bool()>& launch = launchApplication);

}  // namespace tovo
