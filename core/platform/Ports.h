#pragma once

#include <cstdint>

#include "core/platform/ActivityPulse.h"
#include "core/platform/KeepAwakeLauncher.h"
#include "core/platform/LoginItemService.h"
#include "core/platform/MainLoop.h"
#include "core/platform/PowerSources.h"
#include "core/platform/ProcessWatcher.h"
#include "core/platform/SystemEvents.h"
#include "core/platform/SystemLog.h"

namespace tovo {

// Everything through which the model reaches the operating system, handed over as one
// bundle at creation. The owner of the model owns the adapters and keeps them alive longer.
struct Ports {
    MainLoop& loop;
    KeepAwakeLauncher& keepAwake;
    ProcessWatcher& processes;
    ActivityPulse& pulse;
    PowerSources& power;
    LoginItemService& loginItems;
    SystemEvents& systemEvents;
    SystemLog& log;
    int32_t applicationPid;
};

}  // namespace tovo
