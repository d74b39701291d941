/*
 * Turns one agent event into at most one request on the control socket. The payload from standard
 * input goes to the agent's integration, whose intent requestFor translates, and the result is
 * sent with a bounded wait.
 */
#include "core/commands/HookRunner.h"

#include "core/agents/AgentIntegration.h"
#include "core/commands/StandardInput.h"
#include "core/control/ControlClient.h"
#include "core/control/ControlError.h"

namespace tovo {

namespace {

// A hold carries the agent's raw value and the pid besides the id, a release the id alone. An
// ignored event gives nothing, which ends runHook before it opens any exchange.
std::optional<ControlRequest> requestFor(const HookIntent& intent, AgentID agent, int32_t pid) {
    switch (intent.kind) {
    case HookIntent::Kind::hold:
        return ControlRequest::hold(intent.id, std::string(rawValue(agent)), pid);
    case HookIntent::Kind::release:
        return ControlRequest::release(intent.id);
    case HookIntent::Kind::ignore:
        break;
    }
    return std::nullopt;
}

}  // namespace

void runHook(std::optional<AgentID> agent, int32_t pid, const std::string& socketPath,
             const std::optional<std::string>& event) {
    if (!agent) return;
    // Both a size limit and a timeout bound this read.
    const std::string payload = readStandardInput(standardInputLimit, standardInputTimeout);
    const HookIntent intent = AgentIntegration::named(*agent).intent(
        payload, event ? std::optional<std::string_view>(*event) : std::nullopt);
    const auto request = requestFor(intent, *agent, pid);
    if (!request) return;
    // The hook's agent waits for nobody's answer: a lost request is no failure to report.
    static_cast<void>(ControlClient{socketPath}.send(*request, hookSendTimeout));
}

}  // namespace tovo
