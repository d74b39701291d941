#pragma once

#include <string>

#include "core/mcp/MCPSession.h"

namespace tovo {

// The MCP server on standard input and output, for the agent that is this process's parent.
// Returns when standard input ends.
void runMCP(const std::string& socketPath);

// The line loop: each non-empty line of input (a line feed or CR LF ends it, invalid UTF-8 is
// replaced) goes to the session, and each reply goes to output as one line. Returns at the end
// of input.
void serveMCP(MCPSession& session, int input, int output);

}  // namespace tovo
