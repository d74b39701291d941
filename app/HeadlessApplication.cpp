#include "app/HeadlessApplication.h"

#include <csignal>
#include <cstdio>

#include "app/ApplicationRuntime.h"
#include "platform/linux/EpollMainLoop.h"
#include "platform/linux/SyslogLog.h"
#include "platform/linux/SystemdActivation.h"

namespace tovo {

int runHeadlessApplication(const char* executable) {
    // Before any thread exists, so that only the loop ever receives these signals.
    EpollMainLoop::blockTerminationSignals();
    std::signal(SIGPIPE, SIG_IGN);

    SyslogLog log;
    EpollMainLoop loop;
    const auto runtime = ApplicationRuntime::start(executable, loop, log);
    if (!runtime) return 1;

    std::printf("Tovo is running; its control socket is %s. Stop it with Ctrl-C or SIGTERM.\n",
                runtime->socketPath().c_str());
    std::fflush(stdout);
    // Requests that arrived before this point wait in the socket's backlog and are answered
    // once the loop runs.
    SystemdActivation::notifyReady();

    loop.run();

    runtime->shutdown();
    return 0;
}

}  // namespace tovo
