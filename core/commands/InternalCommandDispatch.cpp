// The MCP role, apart from the hook role so that the executable, which runs hooks itself,
// pulls in neither the MCP session nor ICU.
#include "core/commands/InternalCommand.h"
#include "core/commands/MCPRunner.h"
#include "core/control/ControlSocket.h"
#include "core/platform/Environment.h"

namespace tovo {

int InternalCommand::run(const MCP&) {
    runMCP(ControlSocket::path(processEnvironment()));
    return 0;
}

}  // namespace tovo
