/*
 * Converts agent ids to their text names and back, also for JSON. The names stand only in
 * rawValue(), and the reverse lookup compares against it for each id in allAgentIDs, so a new
 * agent needs both a case here and an entry there.
 */
#include "core/agents/AgentID.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace tovo {

std::string_view rawValue(AgentID id) {
    switch (id) {
    case AgentID::claudeCode:
        return "claude-code";
    case AgentID::codex:
        return "codex";
    case AgentID::cursor:
        return "cursor";
    case AgentID::pi:
        return "pi";
    case AgentID::gemini:
        return "gemini";
    case AgentID::opencode:
        return "opencode";
    case AgentID::copilot:
        return "copilot";
    case AgentID::qwen:
        return "qwen";
    case AgentID::kilo:
        return "kilo";
    }
    // Reached only by a value outside the enumerators; without a default, compilers can warn about
    // a missing case.
    return {};
}

std::optional<AgentID> agentIDFromRawValue(std::string_view raw) {
    for (AgentID id : allAgentIDs) {
        if (rawValue(id) == raw) {
            return id;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, AgentID id) {
    json = std::string(rawValue(id));
}

void from_json(const nlohmann::json& json, AgentID& id) {
    const auto& raw = json.get_ref<const nlohmann::json::string_t&>();
    const std::optional<AgentID> parsed = agentIDFromRawValue(raw);
    if (!parsed) {
        throw std::invalid_argument("unknown agent");
    }
    // Assigned last, so a failed decode leaves id unchanged.
    id = *parsed;
}

}  // namespace tovo
