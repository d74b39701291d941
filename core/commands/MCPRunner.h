#pragma once

#include <cstddef>
#include <string>

#include "core/mcp/MCPSession.h"

namespace tovo {

// The longest MCP message read: far beyond any request of Tovo's tools, and a bound on what
// one line can make the server hold.
inline constexpr std::size_t mcpLineLimit = 4 * 1024 * 1024;

// The MCP server on standard input and output, for the agent that is this process's parent.
// Returns when standard input ends.
void runMCP(const std::string& socketPath);

// The line loop: each non-empty line of input (a line feed or CR LF ends it, invalid UTF-8 is
// replaced) goes to the session, and each reply goes to output as one line; a line longer than
// mcpLineLimit is answered with an error instead. Returns at the end of input.
void serveMCP(MCPSession& session, int input, int output);

}  // namespace tovo
