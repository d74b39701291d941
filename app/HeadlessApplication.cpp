#include "app/HeadlessApplication.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "core/control/ControlServer.h"
#include "core/control/ControlSocket.h"
#include "core/files/PrivateFolder.h"
#include "core/model/TovoModel.h"
#include "core/platform/Environment.h"
#include "platform/linux/EpollMainLoop.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/SyslogLog.h"
#include "platform/linux/SystemdActivation.h"

namespace tovo {

namespace {

std::filesystem::path absoluteExecutable(const char* fallback) {
    if (auto path = executablePath()) return *path;
    std::error_code error;
    return std::filesystem::absolute(fallback, error);
}

}  // namespace

int runHeadlessApplication(const char* executable) {
    // Before any thread exists, so that only the loop ever receives these signals.
    EpollMainLoop::blockTerminationSignals();
    std::signal(SIGPIPE, SIG_IGN);

    const Environment environment = processEnvironment();
    SyslogLog log;
    EpollMainLoop loop;

    // The services and the model are created only once the socket is ours: a second headless
    // instance has nothing to offer and would account the same sessions into the same store.
    // Declared in this order so that they go away in reverse: the model's registrations
    // with the services are cancelled before the services close.
    std::optional<LinuxServices> services;
    std::optional<TovoModel> model;
    // The socket and the store live in the data folder: others must not be able to replace them.
    const auto folder = PrivateFolder::prepare(applicationSupportFolder(environment));
    if (folder.refusal) {
        const std::string line = "tovo: data folder refused: " + *folder.refusal;
        log.write(line);
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    if (!folder.change.empty()) log.write("tovo: " + folder.change);
    std::string socketPath = ControlSocket::defaultPath(environment);
    auto passedSocket = SystemdActivation::passedControlSocket();
    if (passedSocket) socketPath = SystemdActivation::socketPath(passedSocket->get());
    ControlServer server(socketPath, loop, [&model](const ControlRequest& request) {
        return model->respond(request);
    });
    try {
        if (passedSocket)
            server.adopt(std::move(*passedSocket));
        else
            server.start();
    } catch (const ControlServer::StartError& error) {
        const std::string line = "tovo: control socket not started: " + error.description();
        log.write(line);
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }

    services.emplace(loop, log,
                     LinuxServices::Settings{.environment = environment,
                                             .executable = absoluteExecutable(executable),
                                             .powerSupplyRoot = "/sys/class/power_supply"});
    model.emplace(services->ports(static_cast<int32_t>(getpid())), TovoModel::defaultStorePath());

    std::printf("Tovo is running; its control socket is %s. Stop it with Ctrl-C or SIGTERM.\n",
                socketPath.c_str());
    std::fflush(stdout);
    // Requests that arrived before this point wait in the socket's backlog and are answered
    // once the loop runs.
    SystemdActivation::notifyReady();

    loop.run();

    server.stop();
    model->shutdown();
    return 0;
}

}  // namespace tovo
