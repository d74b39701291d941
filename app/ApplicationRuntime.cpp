#include "app/ApplicationRuntime.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/control/ControlSocket.h"
#include "core/files/PrivateFolder.h"
#include "platform/linux/EpollMainLoop.h"
#include "platform/linux/SystemdActivation.h"

namespace tovo {

namespace {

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
    if (passedSocket) socketPath = SystemdActivation::socketPath(passedSocket->get());

    std::unique_ptr<ApplicationRuntime> runtime(
        new ApplicationRuntime(loop, std::move(environment), std::move(socketPath)));
    try {
        if (passedSocket)
            runtime->server_.adopt(std::move(*passedSocket));
        else
            runtime->server_.start();
    } catch (const ControlServer::StartError& error) {
        report(log, "tovo: control socket not started: " + error.description());
        runtime->shutDown_ = true;
        return nullptr;
    }
    runtime->services_.emplace(
        loop, log,
        LinuxServices::Settings{.environment = runtime->environment_,
                                .executable = absoluteExecutable(executable),
                                .powerSupplyRoot = "/sys/class/power_supply"});
    runtime->model_.emplace(runtime->services_->ports(static_cast<int32_t>(getpid())),
                            TovoModel::defaultStorePath());
    return runtime;
}

void ApplicationRuntime::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    server_.stop();
    if (model_) model_->shutdown();
}

}  // namespace tovo
