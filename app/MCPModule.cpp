// The entry of the MCP module, which the executable loads only in the MCP role: the session
// names weekdays through ICU, and the hook role, started on every agent prompt, must not map it.
#include "core/commands/InternalCommand.h"

extern "C" __attribute__((visibility("default"))) int tovo_run_mcp(int /*argc*/, char** /*argv*/) {
    return tovo::InternalCommand::run(tovo::InternalCommand::MCP{});
}
