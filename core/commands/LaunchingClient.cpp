#include "core/commands/LaunchingClient.h"

#include <chrono>
#include <thread>

#include "core/control/ControlClient.h"
#include "core/control/ControlResponse.h"

namespace tovo {

namespace {

std::variant<ControlResponse, ControlError> exchange(const ControlRequest& request,
                                                     const std::string& path) {
    return ControlClient{path}.send(request, launchingSendTimeout);
}

std::variant<ControlStatus, ControlError> sendAfterLaunch(const ControlRequest& request,
                                                          const std::string& path, Seconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
    while (true) {
        if (ControlClient{path}.isServing()) {
            const auto answer = exchange(request, path);
            if (const auto* response = std::get_if<ControlResponse>(&answer)) {
                return response->result;
            }
            return ControlError::notRunning();
        }
        if (Clock::now() >= deadline) return ControlError::notRunning();
        std::this_thread::sleep_for(applicationProbeInterval);
    }
}

}  // namespace

std::variant<ControlStatus, ControlError> sendLaunching(const ControlRequest& request,
                                                        const std::string& path, Seconds wait,
                                                        const std::function<bool()>& launch) {
    const auto answer = exchange(request, path);
    if (const auto* response = std::get_if<ControlResponse>(&answer)) return response->result;
    const auto& error = std::get<ControlError>(answer);
    if (error.kind() != ControlError::Kind::notRunning) return error;
    if (!request.launchesApp() || !launch()) return ControlError::notRunning();
    return sendAfterLaunch(request, path, wait);
}

}  // namespace tovo
