#pragma once

#include <string>
#include <string_view>

#include "core/agents/AgentIntegration.h"

namespace tovo {

// Copilot CLI reads every JSON file in its hooks folder; Tovo's is a file of its own. Its
// payloads name no event, so each handler's command names the event it runs for.
std::string copilotHookFileSource(const AgentIntegration& integration, std::string_view executable);

// Whether the file holds nothing but Tovo's handlers (of any executable path), so that Tovo may
// rewrite or delete it.
bool isOwnCopilotHookFile(const AgentIntegration& integration, std::string_view data);

}  // namespace tovo
