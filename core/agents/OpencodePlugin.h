#pragma once

#include <string>
#include <string_view>

#include "core/agents/AgentIntegration.h"

namespace tovo {

// The plugin that opencode loads from its plugins folder. It follows the session status that
// opencode publishes and runs Tovo's hook with the catalogue's events, one call at a time, so
// that a busy never overtakes the idle before it. Each call names the plugin's own process, the
// agent, whose exit ends a hold that no idle gave back.
std::string opencodePluginSource(const AgentIntegration& integration, std::string_view executable);

}  // namespace tovo
