#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/control/ControlServer.h"
#include "core/control/InstanceGuard.h"
#include "core/model/TovoModel.h"
#include "core/platform/Environment.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/LinuxServices.h"

namespace tovo {

class EpollMainLoop;
class SystemLog;

// The application's core, the same with or without a status item: the control server, the
// platform services and the one model, all on the given loop.
class ApplicationRuntime {
public:
    // Takes the data folder and the control socket first (the one systemd passed, or its own):
    // a second application has nothing to offer and would account the same sessions into the
    // same store. When either cannot be had, logs why and gives null.
    static std::unique_ptr<ApplicationRuntime> start(const char* executable, EpollMainLoop& loop,
                                                     SystemLog& log);
    ~ApplicationRuntime();
    ApplicationRuntime(const ApplicationRuntime&) = delete;
    ApplicationRuntime& operator=(const ApplicationRuntime&) = delete;

    TovoModel& model() { return *model_; }
    const std::string& socketPath() const { return socketPath_; }
    // Once, at the end: stops the control server first, then shuts the model down (which
    // saves the store and ends the keep-awake process).
    void shutdown();

private:
    ApplicationRuntime(EpollMainLoop& loop, Environment environment, std::string socketPath);

    Environment environment_;
    std::string socketPath_;
    // In this order so that they go away in reverse: the model's registrations with the
    // services are cancelled before the services close.
    std::optional<LinuxServices> services_;
    std::optional<TovoModel> model_;
    ControlServer server_;
    std::optional<InotifyFolderWatcher> folderWatcher_;
    std::optional<InstanceGuard> guard_;  // after the server, which it restores
    bool shutDown_ = false;
};

}  // namespace tovo
