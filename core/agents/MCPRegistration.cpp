#include "core/agents/MCPRegistration.h"

#include <vector>

#include "core/agents/ConfigEditError.h"
#include "core/agents/HookFile.h"
#include "core/agents/JSONEdits.h"
#include "core/agents/TOMLBlock.h"

namespace tovo {
namespace {

constexpr std::string_view serverName = "tovo";
const char* const nameTaken = "another MCP server is already named tovo";

JSONNode serverEntry(const AgentIntegration::MCPShape::JSON& shape, std::string_view executable) {
    std::vector<JSONNode::Member> members;
    for (const auto& [key, value] : shape.entry)
        members.emplace_back(key, JSONNode::string(value));
    members.emplace_back("command", JSONNode::string(executable));
    members.emplace_back("args", JSONNode::array({JSONNode::string("__mcp")}));
    return JSONNode::object(members);
}

ConfigState jsonState(const std::optional<std::string>& data, std::string_view executable) {
    if (!data) return ConfigState::absent();
    const auto document = parsedObject(*data);
    if (!document) return ConfigState::blocked("not valid JSON");
    const auto servers = document->root.value("mcpServers");
    if (!servers) return ConfigState::absent();
    if (!servers->isObject()) return ConfigState::blocked("mcpServers is not an object");
    const auto entry = servers->value(serverName);
    if (!entry) return ConfigState::absent();
    if (const auto command = ownMCPCommand(*entry)) {
        return *command == executable ? ConfigState::current() : ConfigState::stale();
    }
    return ConfigState::blocked(nameTaken);
}

std::string installJSON(const AgentIntegration::MCPShape::JSON& shape,
                        const std::optional<std::string>& data, std::string_view executable) {
    JSONDocument document;
    if (data) {
        document = JSONDocument::parse(*data);
    } else {
        document.root = JSONNode::object();
        document.indent = "  ";
        document.trailingNewline = true;
    }
    auto servers = document.root.value("mcpServers").value_or(JSONNode::object());
    servers.setValue(serverEntry(shape, executable), serverName);
    document.root.setValue(servers, "mcpServers");
    return fileText(document);
}

std::optional<std::string> removeJSON(const std::optional<std::string>& data) {
    if (!data) return std::nullopt;
    auto document = parsedOrThrow(*data);
    if (!document) return std::nullopt;
    const auto servers = document->root.value("mcpServers");
    const auto entry = servers ? servers->value(serverName) : std::nullopt;
    if (!entry || !ownMCPCommand(*entry)) return std::nullopt;

    // Only Tovo's own entries go: a foreign server under the same name stays.
    std::vector<JSONNode::Member> kept;
    for (auto& member : servers->members()) {
        if (member.key != serverName || !ownMCPCommand(member.value)) kept.push_back(member);
    }
    if (kept.empty())
        document->root = withoutFirstMember(document->root, "mcpServers");
    else
        document->root.setValue(JSONNode::object(kept), "mcpServers");
    return fileText(*document);
}

}  // namespace

std::optional<std::string> ownMCPCommand(const JSONNode& node) {
    const auto command = node.value("command");
    if (!command || !command->isString()) return std::nullopt;
    auto text = command->stringValue();
    if (lastPathComponent(text) != tovoExecutableName) return std::nullopt;
    const auto args = node.value("args");
    if (!args || !args->isArray()) return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& element : args->elements()) {
        if (element.isString()) strings.push_back(element.stringValue());
    }
    if (strings != std::vector<std::string>{"__mcp"}) return std::nullopt;
    return text;
}

ConfigState mcpState(const AgentIntegration& integration, const std::optional<std::string>& data,
                     std::string_view executable) {
    if (!integration.mcpShape) return ConfigState::absent();
    if (integration.mcpShape->isTOMLBlock()) return tomlBlockState(data, executable);
    return jsonState(data, executable);
}

std::string installMCP(const AgentIntegration& integration, const std::optional<std::string>& data,
                       std::string_view executable) {
    if (!integration.mcpShape) throw ConfigEditError("no MCP registration");
    if (integration.mcpShape->isTOMLBlock()) return installingTOMLBlock(data, executable);
    const auto state = jsonState(data, executable);
    if (state.kind() == ConfigState::Kind::current && data) return *data;
    if (state.isBlocked()) throw ConfigEditError(state.reason());
    return installJSON(*integration.mcpShape->jsonFile(), data, executable);
}

std::optional<std::string> removeMCP(const AgentIntegration& integration,
                                     const std::optional<std::string>& data) {
    if (!integration.mcpShape) return std::nullopt;
    if (integration.mcpShape->isTOMLBlock()) return removingTOMLBlock(data);
    return removeJSON(data);
}

}  // namespace tovo
