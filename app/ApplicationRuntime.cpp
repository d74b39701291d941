#include "app/ApplicationRuntime.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/control/ControlSocket.h"
#include "platform/linux/EpollMainLoop.h"

namespace tovo {

namespace {

std::filesystem::path absoluteExecutable(const char* fallback) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) path = std::filesystem::absolute(fallback, error);
    return path;
}

}  // namespace

ApplicationRuntime::ApplicationRuntime(EpollMainLoop& loop, Environment environment)
    : environment_(std::move(environment)), socketPath_(ControlSocket::defaultPath(environment_)),
      server_(
          socketPath_, [&loop](const std::function<void()>& job) { loop.runAndWait(job); },
          [this](const ControlRequest& request) { return model_->respond(request); }) {}

ApplicationRuntime::~ApplicationRuntime() {
    shutdown();
}

std::unique_ptr<ApplicationRuntime> ApplicationRuntime::start(const char* executable,
                                                              EpollMainLoop& loop, SystemLog& log) {
    std::unique_ptr<ApplicationRuntime> runtime(new ApplicationRuntime(loop, processEnvironment()));
    try {
        runtime->server_.start();
    } catch (const ControlServer::StartError& error) {
        const std::string line = "tovo: control socket not started: " + error.description();
        log.write(line);
        std::fprintf(stderr, "%s\n", line.c_str());
        runtime->shutDown_ = true;
        return nullptr;
    }
    runtime->services_.emplace(
        loop, loop, log,
        LinuxServices::Settings{.environment = runtime->environment_,
                                .executable = absoluteExecutable(executable),
                                .powerSupplyRoot = "/sys/class/power_supply"});
    runtime->model_.emplace(runtime->services_->ports(static_cast<int32_t>(getpid())),
                            TovoModel::defaultStoreURL());
    return runtime;
}

void ApplicationRuntime::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    server_.stop();
    if (model_) model_->shutdown();
}

}  // namespace tovo
