#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/AgentEnvironment.h"
#include "core/agents/AgentIntegration.h"
#include "core/agents/ClaudeProgram.h"
#include "core/agents/ConfigState.h"
#include "core/agents/IntegrationStatus.h"

namespace tovo {

// Connects and disconnects one agent at a time: Tovo's hooks and its MCP server, in a fixed
// order, writing nothing when a file cannot be edited safely. Every call blocks on files and
// child processes, so callers run it off the main loop.
struct AgentConnector {
    AgentEnvironment environment;
    // How long Claude Code's program may take before it is given up.
    std::chrono::milliseconds claudeDeadline = defaultClaudeDeadline;

    bool isInstalled(const AgentIntegration& integration) const;
    IntegrationStatus status(const AgentIntegration& integration) const;

    // Both throw ConfigEditError, std::system_error for a file that cannot be written or a
    // program that cannot be started, and leave the agent as it was when they fail. Tovo's
    // edits of one agent run one at a time, also across processes; an edit whose file another
    // program rewrote meanwhile is made again on the new content.
    void connect(const AgentIntegration& integration) const;
    void disconnect(const AgentIntegration& integration) const;

    // Writes an agent's file; see writeConfigFile.
    void write(std::string_view bytes, const std::filesystem::path& file,
               std::optional<std::string_view> old, bool backup) const;

    // Claude Code's own road to its MCP registration, when its program is installed.
    void registerWithClaude(const std::filesystem::path& claude, const ConfigState& state) const;
    void runClaude(const std::filesystem::path& claude,
                   const std::vector<std::string>& arguments) const;

    bool operator==(const AgentConnector&) const = default;
};

}  // namespace tovo
