#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/AgentEnvironment.h"
#include "core/agents/AgentIntegration.h"

namespace tovo {

// Where one agent keeps its files, and how to tell that it is installed.
struct AgentPaths {
    // The file that holds the agent's hooks (for pi, the generated extension file).
    std::filesystem::path hooks;
    // The file in which the agent looks for MCP servers; none for an agent without them.
    std::optional<std::filesystem::path> mcp;
    // The agent's configuration folder; its existence alone makes the agent count as installed.
    std::filesystem::path configDirectory;
    // Names of the agent's command-line programs.
    std::vector<std::string> binaries;
    // Names of the agent's desktop application in the application folders: a launcher, a
    // folder, or with "*" a pattern matched regardless of case (versioned AppImages).
    std::vector<std::string> appBundles;

    bool operator==(const AgentPaths&) const = default;
};

AgentPaths paths(const AgentIntegration& integration, const AgentEnvironment& environment);

// Whether the agent is on this computer: its configuration folder exists, one of its programs
// is on the search path, or its desktop application is in one of the application folders.
bool isInstalled(const AgentPaths& paths, const AgentEnvironment& environment);

}  // namespace tovo
