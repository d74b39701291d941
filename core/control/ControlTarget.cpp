/*
 * Turns one decoded request into an action on the target and then into its reply. The status is
 * read only after the action has succeeded, so it shows the effect; an error is sent in its place.
 */
#include "core/control/ControlTarget.h"

namespace tovo {

namespace {

// Merges the lambdas into one visitor, so a request kind that no lambda accepts fails to compile.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

ControlResponse ControlTarget::respond(const ControlRequest& request) {
    // std::visit needs one common return type, so lambdas that return {} must spell it out.
    const std::optional<ControlError> error = std::visit(
        Overloaded{
            [](const ControlRequest::Status&) -> std::optional<ControlError> { return {}; },
            [this](const ControlRequest::TurnOn& on) -> std::optional<ControlError> {
                if (on.until) return turnOnUntil(*on.until);
                turnOn();
                return {};
            },
            [this](const ControlRequest::TurnOff&) -> std::optional<ControlError> {
                turnOff();
                return {};
            },
            [this](const ControlRequest::Hold& hold) {
                return takeHold(hold.id, hold.agent, hold.pid);
            },
            [this](const ControlRequest::Release& release) -> std::optional<ControlError> {
                releaseHold(release.id);
                return {};
            },
            [this](const ControlRequest::SetSchedule& set) { return changeSchedule(set.change); },
        },
        request.value);
    if (error) return {*error};
    return {controlStatus()};
}

}  // namespace tovo
