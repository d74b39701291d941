#pragma once

#include "core/platform/KeepAwakeLauncher.h"
#include "platform/linux/DisplayIdleInhibitor.h"

namespace tovo {

// A keep-awake session on a desktop: the child that holds the system's idle and sleep locks,
// and, while it runs, an inhibition that keeps the display on. Terminating the session, or
// dropping it, ends both.
class DisplayKeepAwakeLauncher final : public KeepAwakeLauncher {
public:
    DisplayKeepAwakeLauncher(KeepAwakeLauncher& child, DisplayIdleInhibitor& display);

    Result launch(int32_t applicationPid, Ended ended) override;

private:
    KeepAwakeLauncher& child_;
    DisplayIdleInhibitor& display_;
};

}  // namespace tovo
