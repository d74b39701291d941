#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/agents/AgentIntegration.h"
#include "core/agents/ConfigState.h"
#include "core/agents/JSONCText.h"
#include "core/json/JSONDocument.h"

namespace tovo {

// Tovo's MCP server in an agent's MCP file, given the file's content (nothing when it does not
// exist): the member "tovo" of a JSON file's servers ("mcpServers", or the agent's own key), or
// a marked block in a TOML file.
// Nothing but Tovo's own server is ever touched.

// `dataHome`: the data folder handed to the server where the agent starts servers without the
// user's environment (TOMLBlock.h).
ConfigState mcpState(const AgentIntegration& integration, const std::optional<std::string>& data,
                     std::string_view executable,
                     std::optional<std::string_view> dataHome = std::nullopt);

// The whole new file with Tovo's server in place. Throws ConfigEditError when blocked.
std::string installMCP(const AgentIntegration& integration, const std::optional<std::string>& data,
                       std::string_view executable,
                       std::optional<std::string_view> dataHome = std::nullopt);

// The new file without Tovo's server, or nothing when there is nothing to change. Throws
// ConfigEditError("not valid JSON") when a JSON file cannot be parsed.
std::optional<std::string> removeMCP(const AgentIntegration& integration,
                                     const std::optional<std::string>& data);

// One reading of an MCP file: the JSON is parsed once, so that its state and the edit that
// follows cost one parse of a file that can be many megabytes (Claude Code's).
class MCPFile {
public:
    MCPFile(const AgentIntegration& integration, std::optional<std::string> data);

    ConfigState state(std::string_view executable, std::optional<std::string_view> dataHome) const;
    // The whole new file with Tovo's server in place. Throws ConfigEditError when blocked.
    std::string installed(std::string_view executable,
                          std::optional<std::string_view> dataHome) const;
    // The new file without Tovo's server, or nothing when there is nothing to change. Throws
    // ConfigEditError("not valid JSON") when a JSON file cannot be parsed.
    std::optional<std::string> removed() const;

    // The file as read; null when it does not exist.
    const std::string* data() const { return data_.get(); }

private:
    std::optional<std::string> tomlText() const;

    const AgentIntegration* integration_;
    std::shared_ptr<const std::string> data_;
    // For a JSON file that parses: its document, or nothing when the root is no object.
    std::optional<std::optional<JSONDocument>> parsed_;
    // For a file with comments, of an agent that reads them: edited as text.
    std::shared_ptr<const JSONCText> jsonc_;
};

// The entry's command when the node is a server entry that Tovo wrote: a "command" naming an
// executable called tovo, and "args" whose strings are exactly "__mcp"; or a "command" array
// whose strings are such an executable and "__mcp", without "args".
std::optional<std::string> ownMCPCommand(const JSONNode& node);

}  // namespace tovo
