/*
 * Brings up the core that both front ends share and takes it down again. Start-up claims things in
 * a fixed order: data folder, instance lock, control socket, and only then the services and the
 * model, so a refused start has built neither of those two. The server's request handler reaches
 * into a model that does not exist yet when the server starts; this works because start() returns
 * with the model in place before its callers run the loop.
 */
#include "app/ApplicationRuntime.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/control/ControlSocket.h"
#include "core/files/PrivateFolder.h"
#include "platform/linux/EpollMainLoop.h"
#include "platform/linux/SystemdActivation.h"

namespace tovo {

namespace {

// The fallback is resolved against the current folder, not PATH: "tovo" started in /opt becomes
// /opt/tovo. Passing an error code makes a failure give an empty path instead of an exception.
std::filesystem::path absoluteExecutable(const char* fallback) {
    if (auto path = executablePath()) return *path;
    std::error_code error;
    return std::filesystem::absolute(fallback, error);
}

void report(SystemLog& log, const std::string& line) {
    log.write(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

// The server is built from the member socketPath_, since the parameter has already been moved
// from; socketPath_ must therefore stay declared before server_.
ApplicationRuntime::ApplicationRuntime(EpollMainLoop& loop, Environment environment,
                                       std::string socketPath)
    : environment_(std::move(environment)), socketPath_(std::move(socketPath)),
      server_(socketPath_, loop,
              [this](const ControlRequest& request) { return model_->respond(request); }) {}

ApplicationRuntime::~ApplicationRuntime() {
    shutdown();
}

std::unique_ptr<ApplicationRuntime> ApplicationRuntime::start(const char* executable,
                                                              EpollMainLoop& loop, SystemLog& log) {
    Environment environment = processEnvironment();
    // The socket and the store live in the data folder: others must not be able to replace them.
    const auto folder = PrivateFolder::prepare(applicationSupportFolder(environment));
    if (folder.refusal) {
        report(log, "tovo: data folder refused: " + *folder.refusal);
        return nullptr;
    }
    if (!folder.change.empty()) log.write("tovo: " + folder.change);

    // Under socket activation the service manager owns the socket and hands it over.
    std::string socketPath = ControlSocket::defaultPath(environment);
    auto passedSocket = SystemdActivation::passedControlSocket();
    // The lock's path is derived from this one, so it has to follow the socket that was handed
    // over.
    if (passedSocket) socketPath = SystemdActivation::socketPath(passedSocket->get());

    // One Tovo per data folder, whatever becomes of the socket file.
    auto lock = InstanceLock::acquire(InstanceLock::pathBeside(socketPath));
    if (const auto* refusal = std::get_if<InstanceLock::Refusal>(&lock)) {
        report(log, refusal->holder ? "tovo: Tovo is already running as process " +
                                          std::to_string(*refusal->holder)
                                    : "tovo: instance lock not taken: " + refusal->reason);
        return nullptr;
    }

    std::unique_ptr<ApplicationRuntime> runtime(
        new ApplicationRuntime(loop, std::move(environment), std::move(socketPath)));
    try {
        if (passedSocket)
            runtime->server_.adopt(std::move(*passedSocket));
        else
            runtime->server_.start();
    } catch (const ControlServer::StartError& error) {
        report(log, "tovo: control socket not started: " + error.description());
        // Keeps the destructor from stopping a server that did not start.
        runtime->shutDown_ = true;
        return nullptr;
    }
    runtime->folderWatcher_.emplace(loop);
    // The guard takes over the lock, which until here was a local that any early return released.
    runtime->guard_.emplace(std::get<InstanceLock>(std::move(lock)), runtime->server_,
                            *runtime->folderWatcher_, log, [](int32_t) {
                                // Ends as on a user's SIGTERM, which both front ends handle.
                                ::kill(::getpid(), SIGTERM);
                            });
    if (!runtime->guard_->start()) {
        log.write("tovo: the data folder cannot be watched; a removed control socket stays away");
    }
    // Reads the runtime's own copy of the environment, as the local one was moved into it.
    runtime->services_.emplace(
        loop, log,
        LinuxServices::Settings{.environment = runtime->environment_,
                                .executable = absoluteExecutable(executable),
                                .powerSupplyRoot = "/sys/class/power_supply"});
    runtime->model_.emplace(runtime->services_->ports(static_cast<int32_t>(getpid())),
                            TovoModel::defaultStorePath());
    return runtime;
}

// Later calls return at once, so the destructor may follow an explicit shutdown. The model is shut
// down but not destroyed, so references from model() stay valid until the runtime goes.
void ApplicationRuntime::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Before the server removes its socket file, which the guard would otherwise make again.
    guard_.reset();
    server_.stop();
    if (model_) model_->shutdown();
}

}  // namespace tovo
