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

bool isJSON(const AgentIntegration& integration) {
    return integration.mcpShape && integration.mcpShape->jsonFile() != nullptr;
}

}  // namespace

MCPFile::MCPFile(const AgentIntegration& integration, std::optional<std::string> data)
    : integration_(&integration), data_(std::move(data)) {
    if (!data_ || !isJSON(integration)) return;
    try {
        auto document = JSONDocument::parse(*data_);
        parsed_.emplace(document.root.isObject() ? std::optional(std::move(document))
                                                 : std::nullopt);
    } catch (const JSONParseError&) {
    }
}

ConfigState MCPFile::state(std::string_view executable) const {
    if (!integration_->mcpShape) return ConfigState::absent();
    if (!isJSON(*integration_)) return tomlBlockState(data_, executable);
    if (!data_) return ConfigState::absent();
    if (!parsed_ || !*parsed_) return ConfigState::blocked("not valid JSON");
    const auto servers = (*parsed_)->root.value("mcpServers");
    if (!servers) return ConfigState::absent();
    if (!servers->isObject()) return ConfigState::blocked("mcpServers is not an object");
    const auto entry = servers->value(serverName);
    if (!entry) return ConfigState::absent();
    if (const auto command = ownMCPCommand(*entry)) {
        return *command == executable ? ConfigState::current() : ConfigState::stale();
    }
    return ConfigState::blocked(nameTaken);
}

std::string MCPFile::installed(std::string_view executable) const {
    if (!integration_->mcpShape) throw ConfigEditError("no MCP registration");
    if (!isJSON(*integration_)) return installingTOMLBlock(data_, executable);
    const auto current = state(executable);
    if (current == ConfigState::current() && data_) return *data_;
    if (current.isBlocked()) throw ConfigEditError(current.reason());

    JSONDocument document;
    if (data_) {
        document = **parsed_;
    } else {
        document.root = JSONNode::object();
        document.indent = "  ";
        document.trailingNewline = true;
    }
    auto servers = document.root.value("mcpServers").value_or(JSONNode::object());
    servers.setValue(serverEntry(*integration_->mcpShape->jsonFile(), executable), serverName);
    document.root.setValue(servers, "mcpServers");
    return fileText(document);
}

std::optional<std::string> MCPFile::removed() const {
    if (!integration_->mcpShape || !data_) return std::nullopt;
    if (!isJSON(*integration_)) return removingTOMLBlock(data_);
    if (!parsed_) throw ConfigEditError("not valid JSON");
    if (!*parsed_) return std::nullopt;
    auto document = **parsed_;
    const auto servers = document.root.value("mcpServers");
    const auto entry = servers ? servers->value(serverName) : std::nullopt;
    if (!entry || !ownMCPCommand(*entry)) return std::nullopt;

    // Only Tovo's own entries go: a foreign server under the same name stays.
    std::vector<JSONNode::Member> kept;
    for (auto& member : servers->members()) {
        if (member.key != serverName || !ownMCPCommand(member.value)) kept.push_back(member);
    }
    if (kept.empty())
        document.root = withoutFirstMember(document.root, "mcpServers");
    else
        document.root.setValue(JSONNode::object(kept), "mcpServers");
    return fileText(document);
}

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
    return MCPFile(integration, data).state(executable);
}

std::string installMCP(const AgentIntegration& integration, const std::optional<std::string>& data,
                       std::string_view executable) {
    return MCPFile(integration, data).installed(executable);
}

std::optional<std::string> removeMCP(const AgentIntegration& integration,
                                     const std::optional<std::string>& data) {
    return MCPFile(integration, data).removed();
}

}  // namespace tovo
