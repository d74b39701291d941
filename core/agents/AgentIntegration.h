#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/agents/AgentID.h"
#include "core/agents/HookIntent.h"

namespace tovo {

// One row of the agent catalogue: what an agent is called, which of its hook events
// take and give back a hold, where its payload carries the session id, and how its hook and MCP
// configuration are shaped.
struct AgentIntegration {
    // How one event's hook entries look in a JSON hook file.
    enum class HookShape {
        matcherGroups,  // each event holds a list of groups, each group a "hooks" list of commands
        flat,           // each event holds a list of command objects directly
    };

    // One top-level member that a brand-new hook file starts with: the key and the exact JSON
    // text of its value (Cursor: "version" with the number literal 1, text "1").
    // Stand-in for `JSONNode.Member` (key, value, no raw key) until core/json lands:
    // the value text parses with `JSONDocument.parse` into that very node.
    struct NewFileMember {
        std::string key;
        std::string valueJSON;

        bool operator==(const NewFileMember&) const = default;
    };

    // How the agent's hook configuration is written.
    struct Hooks {
        // The hooks live in a JSON file under a top-level "hooks" object.
        struct JSON {
            HookShape shape = HookShape::matcherGroups;
            std::vector<NewFileMember> newFile;
            // The events whose hooks the agent allows less than the usual time, with the most
            // seconds it allows: a longer timeout is cut, with a warning on every run.
            std::map<std::string, int> shorterTimeouts;
            // The "name" member of Tovo's handler, for agents that list hooks by name; none
            // when empty.
            std::string handlerName;
            // Whether the agent reads a handler's "timeout" in milliseconds rather than seconds.
            bool millisecondTimeouts = false;

            // The seconds written in the "timeout" of Tovo's handler for `event` (matcher
            // groups only).
            [[nodiscard]] int timeout(const std::string& event) const {
                const auto shorter = shorterTimeouts.find(event);
                return shorter != shorterTimeouts.end() ? shorter->second : 5;
            }

            bool operator==(const JSON&) const = default;
        };
        // The agent loads a file that Tovo generates whole.
        struct ExtensionFile {
            enum class Format {
                piExtension,     // a TypeScript module that subscribes to pi's events
                opencodePlugin,  // a JavaScript plugin that follows opencode's session status
                copilotHooks,    // a JSON hook file of the agent's own, holding Tovo's hooks only
            };
            Format format = Format::piExtension;

            bool operator==(const ExtensionFile&) const = default;
        };

        std::variant<JSON, ExtensionFile> value;

        static Hooks json(HookShape shape, std::vector<NewFileMember> newFile = {},
                          std::map<std::string, int> shorterTimeouts = {}) {
            JSON json;
            json.shape = shape;
            json.newFile = std::move(newFile);
            json.shorterTimeouts = std::move(shorterTimeouts);
            return {std::move(json)};
        }
        static Hooks
        extensionFile(ExtensionFile::Format format = ExtensionFile::Format::piExtension) {
            return {ExtensionFile{format}};
        }

        // The JSON case's payload, or nothing for an extension file.
        [[nodiscard]] const JSON* jsonFile() const { return std::get_if<JSON>(&value); }
        [[nodiscard]] bool isExtensionFile() const {
            return std::holds_alternative<ExtensionFile>(value);
        }
        [[nodiscard]] const ExtensionFile* extension() const {
            return std::get_if<ExtensionFile>(&value);
        }

        bool operator==(const Hooks&) const = default;
    };

    // How the MCP server is registered.
    struct MCPShape {
        // A JSON file's "mcpServers" object; `entry` holds the extra string members of Tovo's
        // server entry besides its command and arguments.
        struct JSON {
            std::map<std::string, std::string> entry;
            // The member of the file's top level that holds the servers by name.
            std::string serversKey = "mcpServers";
            // Whether "command" is one array of the program and its arguments, without "args".
            bool commandArray = false;
            // Members that follow the command, each with its value as JSON text.
            std::vector<NewFileMember> trailing;
            // Whether the agent reads the file with comments and trailing commas (JSONC).
            bool comments = false;

            bool operator==(const JSON&) const = default;
        };
        // A marked block in a TOML file.
        struct TOMLBlock {
            bool operator==(const TOMLBlock&) const = default;
        };

        std::variant<JSON, TOMLBlock> value;

        static MCPShape json(std::map<std::string, std::string> entry = {}) {
            JSON json;
            json.entry = std::move(entry);
            return {std::move(json)};
        }
        static MCPShape tomlBlock() { return {TOMLBlock{}}; }

        [[nodiscard]] const JSON* jsonFile() const { return std::get_if<JSON>(&value); }
        [[nodiscard]] bool isTOMLBlock() const { return std::holds_alternative<TOMLBlock>(value); }

        bool operator==(const MCPShape&) const = default;
    };

    AgentID id = AgentID::claudeCode;
    std::string name;
    std::vector<std::string> holdEvents;
    std::vector<std::string> releaseEvents;
    std::vector<std::string> sessionFields;  // tried in this order
    Hooks hooks;
    std::optional<MCPShape> mcpShape;  // absent: the agent gets no MCP registration
    // The names the agent's MCP client gives itself in its "clientInfo" when it connects.
    std::vector<std::string> mcpClientNames;

    bool operator==(const AgentIntegration&) const = default;

    // The catalogue, in AgentID order; built once on first use.
    static const std::vector<AgentIntegration>& all();

    // The catalogue row of `id`; every AgentID has one.
    static const AgentIntegration& named(AgentID id);

    // The agent whose MCP client calls itself `clientName` (exactly), if any.
    static std::optional<AgentID> agentOfMCPClient(std::string_view clientName);

    // The name of the agent whose raw value or MCP client name is `raw`, so that an agent that
    // holds through both its hooks and its MCP client is named the same way; any other text
    // comes back unchanged.
    static std::string displayName(std::string_view raw);

    // Reads the payload that this agent hands its hook command and decides hold, release or
    // nothing. The payload is outside input: any bytes are accepted, nothing is thrown. `event`,
    // when given, is the event named on the hook's command line, for an agent whose payloads
    // carry no event name; it stands in for the payload's "hook_event_name".
    [[nodiscard]] HookIntent intent(std::string_view hookInput,
                                    std::optional<std::string_view> event = {}) const noexcept;
};

}  // namespace tovo
