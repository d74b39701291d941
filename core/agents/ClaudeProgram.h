#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/agents/AgentEnvironment.h"

namespace tovo {

// Runs Claude Code's own `claude` program and waits for it. The child starts from the live
// process environment, with CLAUDE_CONFIG_DIR from the snapshot when it has one and PATH made of
// the snapshot's search path followed by /usr/bin and /bin. Throws ConfigEditError when the
// program fails ("claude mcp add failed: " and its trimmed error output), std::system_error
// when it cannot be started.
void runClaude(const AgentEnvironment& environment, const std::filesystem::path& claude,
               const std::vector<std::string>& arguments);

}  // namespace tovo
