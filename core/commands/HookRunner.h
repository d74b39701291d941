#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/agents/AgentID.h"
#include "core/time/Date.h"

namespace tovo {

inline constexpr Seconds hookSendTimeout{1.0};

// One agent event: reads its payload from standard input and tells the running application to
// take or give back the agent's hold, tied to pid. Without an agent nothing is read or sent; when
// the application is not running the request is lost. Reports nothing. `event` is the event
// named on the command line, for agents whose payloads name none.
void runHook(std::optional<AgentID> agent, int32_t pid, const std::string& socketPath,
             const std::optional<std::string>& event = std::nullopt);

}  // namespace tovo
