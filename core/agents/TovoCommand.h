#pragma once

#include <string>
#include <string_view>

#include "core/agents/AgentID.h"

namespace tovo {

// The command lines that agents are told to run. A namespace without instances.
struct TovoCommand {
    TovoCommand() = delete;

    // The first arguments by which the executable recognises its two internal modes.
    static constexpr std::string_view hookVerb = "__hook";
    static constexpr std::string_view mcpVerb = "__mcp";

    // The shell command of an agent's JSON hook entry: the quoted executable, "__hook", the
    // agent's raw value and " --pid $PPID 2>/dev/null || true".
    static std::string hook(std::string_view executable, AgentID agent);
    // The same for an agent whose payloads name no event: " --event " and `event` follow the
    // agent's raw value. The event is one of the catalogue's names, a plain word.
    static std::string hook(std::string_view executable, AgentID agent, std::string_view event);

    // The shell command that starts Tovo as an MCP server: the quoted executable and "__mcp".
    static std::string mcp(std::string_view executable);

    // The text between double quotes, with a backslash before each backslash, double quote,
    // dollar sign and backtick, so that a POSIX shell reads it as one word, unexpanded.
    static std::string shellQuoted(std::string_view text);
};

}  // namespace tovo
