/*
 * Folds the states of an agent's hook file and optional MCP file into one status, the first
 * matching rule winning, and words it for display.
 */
#include "core/agents/IntegrationStatus.h"

#include <algorithm>
#include <vector>

namespace tovo {

IntegrationStatus IntegrationStatus::resolve(bool installed, const ConfigState& hooks,
                                             const std::optional<ConfigState>& mcp) {
    if (!installed) return notInstalled();
    std::vector<ConfigState> states{hooks};
    if (mcp) states.push_back(*mcp);
    // Blocked outranks the other states; when both files are blocked, the hook file's reason wins
    // because it comes first.
    for (const auto& state : states) {
        if (state.isBlocked()) return blocked(state.reason());
    }
    const auto is = [](ConfigState::Kind kind) {
        return [kind](const ConfigState& state) { return state.kind() == kind; };
    };
    if (std::ranges::all_of(states, is(ConfigState::Kind::current))) return connected();
    if (std::ranges::all_of(states, is(ConfigState::Kind::absent))) return available();
    // Mixed states end here too: current hooks with an absent MCP entry are neither all current
    // nor all absent.
    return needsRepair();
}

std::string IntegrationStatus::words() const {
    switch (kind_) {
    case Kind::blocked:
        return reason_;
    case Kind::notInstalled:
        return "Not installed";
    case Kind::available:
        return "Not connected";
    case Kind::connected:
        return "Connected";
    case Kind::needsRepair:
        return "Needs repair";
    }
    return reason_;
}

}  // namespace tovo
