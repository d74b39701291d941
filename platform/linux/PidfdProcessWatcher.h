#pragma once

#include "core/platform/MainLoop.h"
#include "core/platform/ProcessWatcher.h"

namespace tovo {

// Liveness by signal 0; exit watches through pidfds, which name one process and never a
// later one that reuses its pid.
class PidfdProcessWatcher final : public ProcessWatcher {
public:
    explicit PidfdProcessWatcher(MainLoop& loop) : loop_(loop) {}

    bool isAlive(int32_t pid) override;
    std::optional<Registration> watchExit(int32_t pid, std::function<void()> onExit) override;

private:
    MainLoop& loop_;
};

// A pidfd for pid, or -1 with errno set (ESRCH once it is gone and reaped).
int openPidfd(int32_t pid);

}  // namespace tovo
