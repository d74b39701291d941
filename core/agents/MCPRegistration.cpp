/*
 * Finds, adds and removes one server entry in an agent's MCP file. The constructor parses the
 * bytes once, and the later steps branch on what it found: a TOML agent goes to the block
 * functions, plain JSON is edited as a tree and written out again, and JSON with comments is
 * edited as text. state() classifies the file; installed() calls it first, while removed() makes
 * its own checks. A text edit is read back through a fresh MCPFile before it is handed out.
 */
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

// Members keep the order they are added in: fixed strings, command, trailing. For /opt/tovo,
// commandArray gives "command": ["/opt/tovo", "__mcp"]; otherwise "command" is the path and "args"
// is ["__mcp"]. ownMCPCommand must recognise both forms, so change the two together.
JSONNode serverEntry(const AgentIntegration::MCPShape::JSON& shape, std::string_view executable) {
    std::vector<JSONNode::Member> members;
    for (const auto& [key, value] : shape.entry)
        members.emplace_back(key, JSONNode::string(value));
    if (shape.commandArray) {
        members.emplace_back(
            "command", JSONNode::array({JSONNode::string(executable), JSONNode::string("__mcp")}));
    } else {
        members.emplace_back("command", JSONNode::string(executable));
        members.emplace_back("args", JSONNode::array({JSONNode::string("__mcp")}));
    }
    // Trailing values are held as JSON text and parsed here, so they can be of any JSON type,
    // where the fixed ones above are strings.
    for (const auto& member : shape.trailing)
        members.emplace_back(member.key, JSONDocument::parse(member.valueJSON).root);
    return JSONNode::object(members);
}

// Dereferences the shape and its JSON part unchecked, so call it only after isJSON() has returned
// true.
const std::string& serversKey(const AgentIntegration& integration) {
    return integration.mcpShape->jsonFile()->serversKey;
}

// The strings of an array, other elements skipped.
std::vector<std::string> stringsOf(const JSONNode& array) {
    std::vector<std::string> strings;
    for (const auto& element : array.elements()) {
        if (element.isString()) strings.push_back(element.stringValue());
    }
    return strings;
}

// Also false for an agent without any MCP shape, so callers rule that case out before they take
// false to mean TOML.
bool isJSON(const AgentIntegration& integration) {
    return integration.mcpShape && integration.mcpShape->jsonFile() != nullptr;
}

}  // namespace

// Leaves parsed_ unset when there is no file, the agent uses TOML or the text does not parse; set
// but empty when the root is no object; otherwise holding the document. Only the address of the
// integration is kept, so it must outlive this object.
MCPFile::MCPFile(const AgentIntegration& integration, std::optional<std::string> data)
    : integration_(&integration) {
    if (data) data_ = std::make_shared<const std::string>(std::move(*data));
    if (!data_ || !isJSON(integration)) return;
    try {
        // The document shares the bytes rather than copy a file that can be many megabytes.
        auto document = JSONDocument::parse(data_);
        parsed_.emplace(document.root.isObject() ? std::optional(std::move(document))
                                                 : std::nullopt);
    } catch (const JSONParseError&) {
        if (!integration.mcpShape->jsonFile()->comments) return;
        if (auto jsonc = JSONCText::read(*data_)) {
            // The document is taken before jsonc is moved from. jsonc_ is set only here, and its
            // presence is what sends later edits down the text path.
            parsed_.emplace(jsonc->document());
            jsonc_ = std::make_shared<const JSONCText>(std::move(*jsonc));
        }
    }
}

namespace {

const char* const commentsInTheWay = "Tovo cannot edit this file's comments safely";

// A splice among comments that would not give the file wanted is refused rather than written.
std::string checked(std::string text, bool wanted) {
    if (!wanted) throw ConfigEditError(commentsInTheWay);
    return text;
}

}  // namespace

// A TOML file is small, and its functions take the file as read.
std::optional<std::string> MCPFile::tomlText() const {
    return data_ ? std::optional(*data_) : std::nullopt;
}

ConfigState MCPFile::state(std::string_view executable,
                           std::optional<std::string_view> dataHome) const {
    if (!integration_->mcpShape) return ConfigState::absent();
    if (!isJSON(*integration_)) return tomlBlockState(tomlText(), executable, dataHome);
    if (!data_) return ConfigState::absent();
    if (!parsed_ || !*parsed_) return ConfigState::blocked("not valid JSON");
    const auto& key = serversKey(*integration_);
    // A key that appears twice is judged by its last member, the same one that installed()
    // replaces.
    const auto servers = lastValue((*parsed_)->root, key);
    if (!servers) return ConfigState::absent();
    if (!servers->isObject()) return ConfigState::blocked(key + " is not an object");
    const auto entry = lastValue(*servers, serverName);
    if (!entry) return ConfigState::absent();
    if (const auto command = ownMCPCommand(*entry)) {
        // The whole path is compared: an entry naming /opt/tovo is stale when the executable is
        // /usr/bin/tovo. For JSON neither dataHome nor the entry's other members affect the
        // answer.
        return *command == executable ? ConfigState::current() : ConfigState::stale();
    }
    return ConfigState::blocked(nameTaken);
}

std::string MCPFile::installed(std::string_view executable,
                               std::optional<std::string_view> dataHome) const {
    if (!integration_->mcpShape) throw ConfigEditError("no MCP registration");
    if (!isJSON(*integration_)) return installingTOMLBlock(tomlText(), executable, dataHome);
    const auto current = state(executable, dataHome);
    // A file that is already current comes back byte for byte, not laid out anew.
    if (current == ConfigState::current() && data_) return *data_;
    if (current.isBlocked()) throw ConfigEditError(current.reason());
    const auto& key = serversKey(*integration_);
    if (jsonc_) {
        try {
            auto text = jsonc_->withMember(
                key, serverName, serverEntry(*integration_->mcpShape->jsonFile(), executable));
            // Worked out in its own statement because the call below moves the text away, and the
            // order in which arguments are evaluated is not fixed.
            const bool wanted =
                MCPFile(*integration_, text).state(executable, dataHome) == ConfigState::current();
            return checked(std::move(text), wanted);
        } catch (const JSONParseError&) {
            throw ConfigEditError(commentsInTheWay);
        }
    }

    JSONDocument document;
    if (data_) {
        // Both optionals hold a value here: with data present, state() reports blocked when either
        // is empty, and that has thrown above.
        document = **parsed_;
    } else {
        document.root = JSONNode::object();
        document.indent = "  ";
        document.trailingNewline = true;
    }
    // Only a missing servers member falls back to an empty object; one of another type was blocked
    // above. withLastValue returns a new node, so the edited servers must be put back into the
    // root.
    auto servers = lastValue(document.root, key).value_or(JSONNode::object());
    servers = withLastValue(servers, serverName,
                            serverEntry(*integration_->mcpShape->jsonFile(), executable));
    document.root = withLastValue(document.root, key, servers);
    return fileText(document);
}

// Does not ask state(), since a foreign server under the name is no error here: it is left alone
// and the result is nothing.
std::optional<std::string> MCPFile::removed() const {
    if (!integration_->mcpShape || !data_) return std::nullopt;
    if (!isJSON(*integration_)) return removingTOMLBlock(tomlText());
    if (!parsed_) throw ConfigEditError("not valid JSON");
    // A root that is no object cannot hold servers, so there is nothing to remove.
    if (!*parsed_) return std::nullopt;
    if (jsonc_) {
        std::optional<std::string> text;
        try {
            text = jsonc_->withoutMembers(
                serversKey(*integration_), serverName,
                [](const JSONNode& entry) { return ownMCPCommand(entry).has_value(); });
        } catch (const JSONParseError&) {
            throw ConfigEditError(commentsInTheWay);
        }
        if (!text) return std::nullopt;
        // Every entry of Tovo's is gone, whatever executable it named.
        const MCPFile after(*integration_, *text);
        // The edited text must still parse to an object, and stale is how state() reports an entry
        // of Tovo's that names some other executable.
        const bool wanted = after.parsed_ && *after.parsed_ &&
                            after.state("", std::nullopt) != ConfigState::stale();
        return checked(std::move(*text), wanted);
    }
    auto document = **parsed_;
    // Only Tovo's own entries go, from every "mcpServers" member: a foreign server under the
    // same name stays.
    const bool changed =
        editEachMember(document.root, serversKey(*integration_),
                       [](const JSONNode& servers) -> std::optional<std::optional<JSONNode>> {
                           // In both callbacks nullopt keeps the member, while an empty
                           // optional<JSONNode> becomes a filled outer optional with nothing
                           // inside, which removes it. The two are not interchangeable.
                           if (!servers.isObject()) return std::nullopt;
                           auto kept = servers;
                           const bool removed = editEachMember(
                               kept, serverName,
                               [](const JSONNode& entry) -> std::optional<std::optional<JSONNode>> {
                                   if (!ownMCPCommand(entry)) return std::nullopt;
                                   return std::optional<JSONNode>();
                               });
                           if (!removed) return std::nullopt;
                           // A servers object emptied by the removal goes too: {"mcpServers":
                           // {"tovo": ...}} becomes {}. One that was empty beforehand stays,
                           // because the line above returns first.
                           if (kept.members().empty()) return std::optional<JSONNode>();
                           return std::optional(kept);
                       });
    if (!changed) return std::nullopt;
    return fileText(document);
}

// Brings both entry forms to one word list, program first, then tests that list. A "command" of
// any other type leaves the list empty and fails the size test.
std::optional<std::string> ownMCPCommand(const JSONNode& node) {
    const auto command = node.value("command");
    if (!command) return std::nullopt;
    std::vector<std::string> words;
    if (command->isArray()) {
        // The program and its arguments in one array, with no "args" beside it.
        if (node.value("args")) return std::nullopt;
        words = stringsOf(*command);
    } else if (command->isString()) {
        const auto args = node.value("args");
        if (!args || !args->isArray()) return std::nullopt;
        words = stringsOf(*args);
        words.insert(words.begin(), command->stringValue());
    }
    // "/opt/tovo" with ["__mcp"] gives two words and returns "/opt/tovo"; a further string
    // argument makes three, and the entry counts as someone else's.
    if (words.size() != 2 || words[1] != "__mcp" ||
        lastPathComponent(words[0]) != tovoExecutableName) {
        return std::nullopt;
    }
    return words[0];
}

ConfigState mcpState(const AgentIntegration& integration, const std::optional<std::string>& data,
                     std::string_view executable, std::optional<std::string_view> dataHome) {
    return MCPFile(integration, data).state(executable, dataHome);
}

std::string installMCP(const AgentIntegration& integration, const std::optional<std::string>& data,
                       std::string_view executable, std::optional<std::string_view> dataHome) {
    return MCPFile(integration, data).installed(executable, dataHome);
}

std::optional<std::string> removeMCP(const AgentIntegration& integration,
                                     const std::optional<std::string>& data) {
    return MCPFile(integration, data).removed();
}

}  // namespace tovo
