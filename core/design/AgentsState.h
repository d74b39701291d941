#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/agents/AgentConnections.h"

namespace tovo {

struct PanelState;

// What the agents section shows, as plain values: the connections' list and the holders.
struct AgentsState {
    std::vector<AgentConnections::Row> rows{};
    std::set<AgentID> busy{};
    std::optional<std::string> failure{};
    // The holders as the panel shows them (PanelState::shownHolders).
    std::optional<std::string> holders{};
    std::string mcpCommand{};
    bool operator==(const AgentsState&) const = default;

    static AgentsState of(const AgentConnections& connections, const PanelState& panel);
    [[nodiscard]] std::string summary() const { return AgentConnections::summary(rows, holders); }
};

}  // namespace tovo
