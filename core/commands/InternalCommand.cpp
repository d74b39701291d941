#include "core/commands/InternalCommand.h"

#include <algorithm>
#include <unistd.h>

#include "core/agents/TovoCommand.h"
#include "core/commands/HookRunner.h"
#include "core/control/ControlSocket.h"
#include "core/platform/Environment.h"
#include "core/text/DecimalInteger.h"

namespace tovo {

namespace {

// 0 and 1 would name a process group or init, never an agent.
constexpr int32_t lowestAgentPid = 2;

// The value after the first "--pid", when it reads as a usable process id.
std::optional<int32_t> pidArgument(std::vector<std::string>::const_iterator begin,
                                   std::vector<std::string>::const_iterator end) {
    const auto flag = std::find(begin, end, "--pid");
    if (flag == end || std::next(flag) == end) return std::nullopt;
    const auto pid = decimalInteger<int32_t>(*std::next(flag));
    if (!pid || *pid < lowestAgentPid) return std::nullopt;
    return pid;
}

// The value after the first "--event".
std::optional<std::string> eventArgument(std::vector<std::string>::const_iterator begin,
                                         std::vector<std::string>::const_iterator end) {
    const auto flag = std::find(begin, end, "--event");
    if (flag == end || std::next(flag) == end) return std::nullopt;
    return *std::next(flag);
}

}  // namespace

std::optional<InternalCommand> InternalCommand::parse(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    const std::string& verb = arguments[1];
    if (verb == TovoCommand::mcpVerb) return mcp();
    if (verb != TovoCommand::hookVerb) return std::nullopt;
    const std::optional<AgentID> agent =
        arguments.size() > 2 ? agentIDFromRawValue(arguments[2]) : std::nullopt;
    return hook(agent, pidArgument(arguments.begin() + 1, arguments.end()),
                eventArgument(arguments.begin() + 1, arguments.end()));
}

int InternalCommand::run(const Hook& hook) {
    // Without --pid the hold is tied to whoever ran the hook: the agent or the shell it started.
    runHook(hook.agent, hook.pid.value_or(getppid()), ControlSocket::path(processEnvironment()),
            hook.event);
    return 0;
}

}  // namespace tovo
