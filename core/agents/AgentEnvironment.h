#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Environment.h"

namespace tovo {

// The facts that decide where agents keep their files, taken once so that every agent file can
// be resolved from it, and pointed anywhere in tests.
struct AgentEnvironment {
    std::filesystem::path home;
    Environment variables;
    // Absolute path of Tovo's own executable, written into every hook and MCP entry.
    std::string executable;
    // Folders searched, in order, for an agent's command-line program.
    std::vector<std::filesystem::path> searchPath;
    // Folders searched for an agent's installed desktop application (launchers, AppImages).
    std::vector<std::filesystem::path> applications;

    // The running process's snapshot.
    static AgentEnvironment current(std::string executable);
    // The same rules on a given environment, so they can be tested.
    static AgentEnvironment from(const Environment& variables, std::string executable);

    // The variable's value when it is set and not empty: an empty value counts as unset.
    std::optional<std::string> variable(const std::string& name) const;

    // XDG_DATA_HOME when it moves Tovo's data folder, and with it the control socket, from its
    // default: set and absolute, as Tovo itself reads it.
    std::optional<std::string> dataHome() const;

    // The first searched folder whose entry `name` is an executable file.
    std::optional<std::filesystem::path> which(const std::string& name) const;

    // The path for messages, with the home folder written as "~".
    std::string displayPath(const std::filesystem::path& path) const;

    bool operator==(const AgentEnvironment&) const = default;
};

}  // namespace tovo
