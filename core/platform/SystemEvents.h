#pragma once

#include <functional>

#include "core/platform/Registration.h"

namespace tovo {

// Sleep, wake and clock changes, delivered on the main loop.
class SystemEvents {
public:
    struct Handlers {
        // Runs before the system sleeps; the system waits until it returns, so work done
        // here (writing the store) is finished before sleep.
        std::function<void()> willSleep;
        std::function<void()> didWake;
        // The wall clock jumped or the time zone changed.
        std::function<void()> clockChanged;
    };

    virtual ~SystemEvents() = default;
    virtual Registration subscribe(Handlers handlers) = 0;
};

}  // namespace tovo
