#pragma once

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/platform/KeepAwakeLauncher.h"
#include "core/platform/MainLoop.h"

namespace tovo {

// Keeps the machine awake with a systemd-inhibit child holding an idle and sleep block while
// a waiter runs that ends with this process: it reads a pipe whose other end only this
// process holds. The child also gets SIGTERM when the thread that launched it ends
// (PR_SET_PDEATHSIG), so launch from the main loop's thread. Its standard error goes to a pipe
// whose last line says why it ended.
class SystemdInhibitLauncher final : public KeepAwakeLauncher {
public:
    // searchPath: where to look for systemd-inhibit, as in PATH.
    SystemdInhibitLauncher(MainLoop& loop, std::string searchPath);
    ~SystemdInhibitLauncher() override;
    SystemdInhibitLauncher(const SystemdInhibitLauncher&) = delete;
    SystemdInhibitLauncher& operator=(const SystemdInhibitLauncher&) = delete;

    Result launch(int32_t applicationPid, Ended ended) override;

    static std::vector<std::string> arguments();

    struct Child;

private:
    void reap(pid_t pid);

    MainLoop& loop_;
    std::string searchPath_;
    // Every child until it has been reaped, whether or not its handle is still held.
    std::map<pid_t, std::shared_ptr<Child>> children_;
};

}  // namespace tovo
