#include "core/commands/HookRunner.h"

#include "core/agents/AgentIntegration.h"
#include "core/commands/StandardInput.h"
#include "core/control/ControlClient.h"
#include "core/control/ControlError.h"

namespace tovo {

namespace {

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

std::optional<ControlRequest> requestFor(const HookIntent& intent, AgentID agent, int32_t pid) {
    return std::visit(
        Overloaded{
            [&](const HookIntent::Hold& hold) -> std::optional<ControlRequest> {
                return ControlRequest::hold(hold.id, rawValue(agent), pid);
            },
            [](const HookIntent::Release& release) -> std::optional<ControlRequest> {
                return ControlRequest::release(release.id);
            },
            [](const HookIntent::Ignore&) -> std::optional<ControlRequest> { return std::nullopt; },
        },
        intent.value);
}

}  // namespace

void runHook(std::optional<AgentID> agent, int32_t pid, const std::string& socketPath) {
    if (!agent) return;
    const std::string payload = readStandardInput(standardInputLimit, standardInputTimeout);
    const HookIntent intent = AgentIntegration::named(*agent).intent(payload);
    const auto request = requestFor(intent, *agent, pid);
    if (!request) return;
    try {
        ControlClient{socketPath}.send(*request, hookSendTimeout);
    } catch (...) {
        // The hook's agent waits for nobody's answer: a lost request is no failure to report.
    }
}

}  // namespace tovo
