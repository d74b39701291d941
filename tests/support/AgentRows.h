#pragma once

#include "core/agents/AgentIntegration.h"

namespace tovo::test {

// The catalogue rows the agent tests edit files for.
inline const AgentIntegration& claude() {
    return AgentIntegration::named(AgentID::claudeCode);
}
inline const AgentIntegration& codex() {
    return AgentIntegration::named(AgentID::codex);
}
inline const AgentIntegration& cursor() {
    return AgentIntegration::named(AgentID::cursor);
}
inline const AgentIntegration& pi() {
    return AgentIntegration::named(AgentID::pi);
}

}  // namespace tovo::test
