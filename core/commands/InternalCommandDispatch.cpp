// The MCP role and the dispatch over both roles, apart from the hook role so that the
// executable, which runs hooks itself, pulls in neither the MCP session nor ICU.
#include <variant>

#include "core/commands/InternalCommand.h"
#include "core/commands/MCPRunner.h"
#include "core/control/ControlSocket.h"
#include "core/platform/Environment.h"

namespace tovo {

int InternalCommand::run(const MCP&) {
    runMCP(ControlSocket::path(processEnvironment()));
    return 0;
}

std::optional<int> InternalCommand::runIfRequested(const std::vector<std::string>& arguments) {
    const auto command = parse(arguments);
    if (!command) return std::nullopt;
    return std::visit([](const auto& role) { return run(role); }, command->value);
}

}  // namespace tovo
