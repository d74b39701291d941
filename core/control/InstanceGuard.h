#pragma once

#include <functional>
#include <string>

#include "core/control/ControlServer.h"
#include "core/control/InstanceLock.h"
#include "core/platform/FolderWatcher.h"
#include "core/platform/Registration.h"
#include "core/platform/SystemLog.h"

namespace tovo {

// Keeps the running Tovo the one that others reach: when its socket file or the whole data
// folder is removed or replaced, it makes them again at once, woken by a watch on the folder and
// never by a timer; the lock file is made again with any change in the folder. Call every member
// on the loop's thread.
class InstanceGuard {
public:
    // Called when another Tovo took the lock while its file was gone: this one must end, and
    // its server must leave the other's socket alone.
    using Supplanted = std::function<void(int32_t otherPid)>;

    InstanceGuard(InstanceLock lock, ControlServer& server, FolderWatcher& watcher, SystemLog& log,
                  Supplanted supplanted);
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Watches the folder; false when it cannot be watched, and then nothing is kept.
    bool start();

private:
    void onChange(FolderWatcher::Change change);
    void watchFolder();

    InstanceLock lock_;
    ControlServer& server_;
    FolderWatcher& watcher_;
    SystemLog& log_;
    Supplanted supplanted_;
    bool ended_ = false;
    Registration watch_;  // last: cancelled first
};

}  // namespace tovo
