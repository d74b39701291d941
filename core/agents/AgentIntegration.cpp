#include "core/agents/AgentIntegration.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

namespace tovo {

namespace {

// Nesting deeper than 512 levels is refused like a parse failure: no agent's payload nests that
// deep, and the limit bounds the memory that a payload of nothing but opening brackets could
// take.
constexpr int maxNestingDepth = 512;

// Gemini CLI lists hooks by name and reads their timeouts in milliseconds.
AgentIntegration::Hooks geminiHooks() {
    auto hooks = AgentIntegration::Hooks::json(AgentIntegration::HookShape::matcherGroups);
    auto& json = std::get<AgentIntegration::Hooks::JSON>(hooks.value);
    json.handlerName = "tovo";
    json.millisecondTimeouts = true;
    return hooks;
}

// opencode keeps its servers under "mcp", with the command and its arguments in one array.
AgentIntegration::MCPShape opencodeMCP() {
    auto shape = AgentIntegration::MCPShape::json({{"type", "local"}});
    auto& json = std::get<AgentIntegration::MCPShape::JSON>(shape.value);
    json.serversKey = "mcp";
    json.commandArray = true;
    json.trailing = {{"enabled", "true"}};
    json.comments = true;
    return shape;
}

// Copilot CLI wants the server's environment and its allowed tools spelled out.
AgentIntegration::MCPShape copilotMCP() {
    auto shape = AgentIntegration::MCPShape::json({{"type", "local"}});
    std::get<AgentIntegration::MCPShape::JSON>(shape.value).trailing = {{"env", "{}"},
                                                                        {"tools", "[\"*\"]"}};
    return shape;
}

std::vector<AgentIntegration> makeCatalogue() {
    using Hooks = AgentIntegration::Hooks;
    using HookShape = AgentIntegration::HookShape;
    using MCPShape = AgentIntegration::MCPShape;
    return {
        {AgentID::claudeCode,
         "Claude Code",
         {"UserPromptSubmit"},
         // A turn that an API error ends fires StopFailure instead of Stop.
         {"Stop", "StopFailure", "SessionEnd"},
         {"session_id"},
         Hooks::json(HookShape::matcherGroups),
         MCPShape::json({{"type", "stdio"}}),
         {"claude-code"}},
        {AgentID::codex,
         "Codex",
         {"UserPromptSubmit"},
         {"Stop", "Interrupt", "SessionEnd"},
         {"session_id"},
         // Codex gives the hooks of these events at most 3 seconds.
         Hooks::json(HookShape::matcherGroups, {}, {{"Interrupt", 3}, {"SessionEnd", 3}}),
         MCPShape::tomlBlock(),
         {"codex-mcp-client"}},
        {AgentID::cursor,
         "Cursor",
         {"beforeSubmitPrompt"},
         {"stop", "sessionEnd"},
         {"session_id", "conversation_id"},
         Hooks::json(HookShape::flat, {{"version", "1"}}),
         MCPShape::json(),
         {"cursor-vscode"}},
        {AgentID::pi,
         "Pi",
         {"agent_start"},
         {"agent_end", "session_shutdown"},
         {"session_id"},
         Hooks::extensionFile(),
         std::nullopt,
         {}},
        // An interrupted or failed turn sends no AfterAgent: the hold ends with the process.
        {AgentID::gemini,
         "Gemini CLI",
         {"BeforeAgent"},
         {"AfterAgent", "SessionEnd"},
         {"session_id"},
         geminiHooks(),
         MCPShape::json(),
         {"gemini-cli-mcp-client"}},
        // The plugin turns opencode's session status into these events; idle also follows an
        // interrupt or an error.
        {AgentID::opencode,
         "opencode",
         {"session.busy"},
         {"session.idle", "session.error"},
         {"session_id"},
         Hooks::extensionFile(Hooks::ExtensionFile::Format::opencodePlugin),
         opencodeMCP(),
         {"opencode"}},
        // Its payloads name no event, so each hook's command names its own.
        {AgentID::copilot,
         "Copilot CLI",
         {"userPromptSubmitted"},
         {"agentStop", "errorOccurred", "sessionEnd"},
         {"sessionId"},
         Hooks::extensionFile(Hooks::ExtensionFile::Format::copilotHooks),
         copilotMCP(),
         // Versions before 1.0 called their client by the older name.
         {"copilot-cli", "github-copilot-developer"}},
        // UserPromptSubmit fires before every model call of a turn; taking a hold that is
        // already held changes nothing. An aborted turn sends no Stop.
        {AgentID::qwen,
         "Qwen Code",
         {"UserPromptSubmit"},
         {"Stop", "StopFailure", "SessionEnd"},
         {"session_id"},
         Hooks::json(HookShape::matcherGroups),
         MCPShape::json(),
         // The client adds the server's name to its own.
         {"qwen-cli-mcp-client-tovo"}},
        // opencode's fork: the same plugin events and configuration, in a folder of its own.
        {AgentID::kilo,
         "Kilo Code",
         {"session.busy"},
         {"session.idle", "session.error"},
         {"session_id"},
         Hooks::extensionFile(Hooks::ExtensionFile::Format::opencodePlugin),
         opencodeMCP(),
         {"kilo"}},
    };
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The member `key` of `object` when it is a non-empty string, else nothing.
const std::string* nonEmptyString(const nlohmann::json& object, const std::string& key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string()) {
        return nullptr;
    }
    const auto& text = member->get_ref<const nlohmann::json::string_t&>();
    return text.empty() ? nullptr : &text;
}

}  // namespace

const std::vector<AgentIntegration>& AgentIntegration::all() {
    static const std::vector<AgentIntegration> catalogue = makeCatalogue();
    return catalogue;
}

const AgentIntegration& AgentIntegration::named(AgentID id) {
    const auto& catalogue = all();
    const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                    [id](const AgentIntegration& row) { return row.id == id; });
    // Every AgentID has a row; the catalogue is in AgentID order besides.
    return found != catalogue.end() ? *found : catalogue.front();
}

std::optional<AgentID> AgentIntegration::agentOfMCPClient(std::string_view clientName) {
    for (const auto& row : all()) {
        if (std::find(row.mcpClientNames.begin(), row.mcpClientNames.end(), clientName) !=
            row.mcpClientNames.end()) {
            return row.id;
        }
    }
    return std::nullopt;
}

std::string AgentIntegration::displayName(std::string_view raw) {
    if (const auto id = agentIDFromRawValue(raw)) return named(*id).name;
    if (const auto id = agentOfMCPClient(raw)) return named(*id).name;
    return std::string(raw);
}

HookIntent AgentIntegration::intent(std::string_view hookInput,
                                    std::optional<std::string_view> event) const noexcept {
    // No valid JSON text holds a raw NUL byte, but the reader takes one as the end of its input
    // and would accept a payload cut short by it.
    if (hookInput.find('\0') != std::string_view::npos) {
        return HookIntent::ignore();
    }
    try {
        bool tooDeep = false;
        const nlohmann::json::parser_callback_t limitDepth =
            [&tooDeep](int depth, nlohmann::json::parse_event_t /*event*/,
                       nlohmann::json& /*parsed*/) {
                if (depth <= maxNestingDepth) {
                    return true;
                }
                tooDeep = true;
                return false;  // drop the value: nothing below the limit is kept
            };
        const nlohmann::json payload =
            nlohmann::json::parse(hookInput.begin(), hookInput.end(), limitDepth,
                                  /*allow_exceptions=*/false, /*ignore_comments=*/false);
        if (tooDeep || !payload.is_object()) {
            return HookIntent::ignore();
        }

        std::string eventName;
        if (event) {
            eventName = *event;
        } else {
            const auto named = payload.find("hook_event_name");
            if (named == payload.end() || !named->is_string()) {
                return HookIntent::ignore();
            }
            eventName = named->get_ref<const nlohmann::json::string_t&>();
        }

        for (const std::string& field : sessionFields) {
            const std::string* session = nonEmptyString(payload, field);
            if (session == nullptr) {
                continue;
            }
            std::string holdID = std::string(rawValue(id)) + ":" + *session;
            if (contains(holdEvents, eventName)) {
                return HookIntent::hold(std::move(holdID));
            }
            if (contains(releaseEvents, eventName)) {
                return HookIntent::release(std::move(holdID));
            }
            return HookIntent::ignore();
        }
        return HookIntent::ignore();
    } catch (const std::exception&) {
        // Only running out of memory gets here; a hook that cannot read its payload does nothing.
        return HookIntent::ignore();
    }
}

}  // namespace tovo
