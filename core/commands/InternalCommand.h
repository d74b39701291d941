#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/agents/AgentID.h"

namespace tovo {

// The roles an agent starts this executable in, told apart by the first argument after the
// program path. Anything else makes the process the application.
struct InternalCommand {
    struct Hook {
        std::optional<AgentID> agent;
        std::optional<int32_t> pid;
        // The value of "--event", for agents whose payloads name no event.
        std::optional<std::string> event;
        bool operator==(const Hook&) const = default;
    };
    struct MCP {
        bool operator==(const MCP&) const = default;
    };

    std::variant<Hook, MCP> value;

    static InternalCommand hook(std::optional<AgentID> agent, std::optional<int32_t> pid,
                                std::optional<std::string> event = std::nullopt) {
        return {Hook{agent, pid, std::move(event)}};
    }
    static InternalCommand mcp() { return {MCP{}}; }

    bool operator==(const InternalCommand&) const = default;

    // The command in a whole command line, program path first; nothing when it holds none.
    // An unknown agent or an unusable pid leaves that part absent rather than failing.
    static std::optional<InternalCommand> parse(const std::vector<std::string>& arguments);

    // Each role alone, to completion; the exit status, always 0. The hook role is kept apart
    // from the MCP role so that a program running hooks links no MCP session and no ICU.
    static int run(const Hook& hook);
    static int run(const MCP& mcp);
};

}  // namespace tovo
