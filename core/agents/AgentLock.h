#pragma once

#include "core/agents/AgentEnvironment.h"
#include "core/agents/AgentID.h"

namespace tovo {

// Tovo's own edits of one agent's files, one at a time across processes (two `tovoctl connect`
// at once, or the panel and tovoctl): an exclusive lock on a file in Tovo's data folder, held
// for the object's life and released by the system when the process ends. Where the folder
// cannot be made the edit goes ahead unlocked: each write still refuses a file that changed
// under it.
class AgentLock {
public:
    AgentLock(const AgentEnvironment& environment, AgentID agent);
    ~AgentLock();
    AgentLock(const AgentLock&) = delete;
    AgentLock& operator=(const AgentLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace tovo
