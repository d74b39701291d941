#pragma once

#include <functional>
#include <string>
#include <variant>

#include "core/commands/ApplicationLauncher.h"
#include "core/control/ControlError.h"
#include "core/control/ControlRequest.h"
#include "core/control/ControlStatus.h"
#include "core/mcp/MCPSession.h"
#include "core/time/Date.h"

namespace tovo {

inline constexpr Seconds mcpSendTimeout{2.0};
inline constexpr Seconds applicationStartWait{5.0};
inline constexpr Seconds applicationProbeInterval{0.1};

// The MCP server on standard input and output, for the agent that is this process's parent.
// Returns when standard input ends.
void runMCP(const std::string& socketPath);

// The line loop: each non-empty line of input (a line feed or CR LF ends it, invalid UTF-8 is
// replaced) goes to the session, and each reply goes to output as one line. Returns at the end
// of input.
void serveMCP(MCPSession& session, int input, int output);

// Delivers a request to the application. When nothing listens and the request can turn
// something on, launches the application and sends again as soon as its socket accepts, for up
// to `wait` after the launch. Never throws.
std::variant<ControlStatus, ControlError>
sendLaunching(const ControlRequest& request, const std::string& path, Seconds wait,
              const std::function<bool()>& launch = launchApplication);

}  // namespace tovo
