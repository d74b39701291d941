#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/agents/AgentEnvironment.h"

namespace tovo {

// Long enough for a program that starts a JavaScript runtime on a slow machine, short enough
// that a connect whose program hangs still ends.
inline constexpr std::chrono::milliseconds defaultClaudeDeadline{30'000};

// Runs Claude Code's own `claude` program and waits for it, at most until the deadline, when
// its process group is killed. The child starts from the live process environment, with
// CLAUDE_CONFIG_DIR from the snapshot when it has one and PATH made of the snapshot's search
// path followed by /usr/bin and /bin. Throws ConfigEditError when the program fails or runs past
// the deadline ("claude mcp add failed: " and at most the last lines of its error output, trimmed),
// std::system_error when it cannot be started. A program that ends while something it started
// still holds its error output is done: Tovo does not wait for its descendants.
void runClaude(const AgentEnvironment& environment, const std::filesystem::path& claude,
               const std::vector<std::string>& arguments,
               std::chrono::milliseconds deadline = defaultClaudeDeadline);

}  // namespace tovo
