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

// Sends as soon as the socket accepts, for up to wait; failure when it never does or the
// exchange then fails.
std::variant<ControlStatus, ControlError> sendWhenServing(const ControlRequest& request,
                                                          const std::string& path, Seconds wait,
                                                          const ControlError& failure) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
    while (true) {
        if (ControlClient{path}.isServing()) {
            const auto answer = exchange(request, path);
            if (const auto* response = std::get_if<ControlResponse>(&answer)) {
                return response->result;
            }
            return failure;
        }
        if (Clock::now() >= deadline) return failure;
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
    // A Tovo that is starting, or serving its socket again after it went, is given the same
    // time as one just launched; never a second Tovo beside it.
    if (error.kind() == ControlError::Kind::notAnswering) {
        return sendWhenServing(request, path, wait, error);
    }
    if (error.kind() != ControlError::Kind::notRunning) return error;
    if (!request.launchesApp() || !launch()) return ControlError::notRunning();
    return sendWhenServing(request, path, wait, ControlError::notRunning());
}

}  // namespace tovo
