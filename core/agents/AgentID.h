#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tovo {

// The supported coding agents. Agents are named by their raw value on command
// lines, in holds and on the control socket.
enum class AgentID { claudeCode, codex, cursor, pi, gemini, opencode, copilot, qwen, kilo };

// Every agent, in catalogue order.
inline constexpr std::array<AgentID, 9> allAgentIDs{
    AgentID::claudeCode, AgentID::codex,   AgentID::cursor, AgentID::pi,  AgentID::gemini,
    AgentID::opencode,   AgentID::copilot, AgentID::qwen,   AgentID::kilo};

// "claude-code", "codex", "cursor", "pi", "gemini", "opencode", "copilot", "qwen" or "kilo".
std::string_view rawValue(AgentID id);

// Exactly the raw values above, case-sensitive; nothing for any other text.
std::optional<AgentID> agentIDFromRawValue(std::string_view raw);

// Encoded and decoded as the raw value. Decoding throws nlohmann::json::type_error when the
// value is not a string and std::invalid_argument when the text names no agent.
void to_json(nlohmann::json& json, AgentID id);
void from_json(const nlohmann::json& json, AgentID& id);

}  // namespace tovo
