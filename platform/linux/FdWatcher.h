#pragma once

#include <functional>

#include "core/platform/Registration.h"

namespace tovo {

// Calls back on the main loop while a file descriptor is readable (a pidfd, a bus
// connection). The loop that drives the application offers it to the adapters that need it.
class FdWatcher {
public:
    virtual ~FdWatcher() = default;

    // Level-triggered: onReadable runs on every pass of the loop while fd stays readable, so
    // it reads or cancels. Gives an empty registration when the fd cannot be watched. Cancel
    // before closing fd.
    virtual Registration watchReadable(int fd, std::function<void()> onReadable) = 0;
};

}  // namespace tovo
