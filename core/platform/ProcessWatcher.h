#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/platform/Registration.h"

namespace tovo {

// Whether pid can be an agent's process at all: 0 and 1 would address the caller's process
// group and the system's first process, and negative pids whole groups.
constexpr bool canBeAgentProcess(int32_t pid) {
    return pid >= 2;
}

// Liveness checks and exit watches of other processes (the agents that hold Tovo).
class ProcessWatcher {
public:
    virtual ~ProcessWatcher() = default;

    // Whether pid names a running process; a process of another user counts as running.
    virtual bool isAlive(int32_t pid) = 0;
    // Calls onExit once, on the main loop, after pid has ended. Watching a process that has
    // already ended may deliver nothing: callers check isAlive after watching. Nothing when
    // the system cannot watch a live process (no descriptors left): its exit would go unseen.
    virtual std::optional<Registration> watchExit(int32_t pid, std::function<void()> onExit) = 0;
};

}  // namespace tovo
