/*
 * Gathers the connections' values into one comparable snapshot, taking the holders from the panel
 * so that a battery pause hides them here too.
 */
#include "core/design/AgentsState.h"

#include "core/design/PanelState.h"

namespace tovo {

AgentsState AgentsState::of(const AgentConnections& connections, const PanelState& panel) {
    return AgentsState{.rows = connections.rows(),
                       .busy = connections.busy(),
                       .failure = connections.failure(),
                       .holders = panel.shownHolders(),
                       .mcpCommand = connections.mcpCommand()};
}

}  // namespace tovo
