/*
 * Pins the agent catalogue to literal values: the identifiers and their text and JSON forms, the
 * full row of each agent, and the lookups by identifier, raw value and MCP client name. The
 * expected tables are written out by hand rather than derived from the catalogue, so a change to a
 * row, a name or the order has to be made here as well. The lookup tests add near misses, which
 * show that matching is exact.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agents/AgentID.h"
#include "core/agents/AgentIntegration.h"

namespace tovo {
namespace {

using Hooks = AgentIntegration::Hooks;
using HookShape = AgentIntegration::HookShape;
using MCPShape = AgentIntegration::MCPShape;
using Strings = std::vector<std::string>;

// These strings are also the JSON form of an identifier, so renaming one would make stored or sent
// values unreadable. The order matters too: the catalogue's rows follow it.
TEST(AgentID, RawValuesInCatalogueOrder) {
    const std::vector<std::pair<AgentID, std::string>> expected{
        {AgentID::claudeCode, "claude-code"},
        {AgentID::codex, "codex"},
        {AgentID::cursor, "cursor"},
        {AgentID::pi, "pi"},
        {AgentID::gemini, "gemini"},
        {AgentID::opencode, "opencode"},
        {AgentID::copilot, "copilot"},
        {AgentID::qwen, "qwen"},
        {AgentID::kilo, "kilo"},
    };
    // An assertion, not an expectation: with fewer identifiers than expected, the loop would index
    // past the end.
    ASSERT_EQ(allAgentIDs.size(), expected.size());
    for (std::size_t at = 0; at < expected.size(); ++at) {
        EXPECT_EQ(allAgentIDs[at], expected[at].first);
        EXPECT_EQ(rawValue(expected[at].first), expected[at].second);
    }
}

// Each raw value must lead back to its own identifier. The rejected texts differ by case,
// separator, surrounding white space, or a missing or added part, so parsing may neither trim,
// fold case nor match a prefix.
TEST(AgentID, ParsesExactlyTheRawValues) {
    for (AgentID id : allAgentIDs)
        EXPECT_EQ(agentIDFromRawValue(rawValue(id)), id);
    for (const char* other : {"",
                              "Claude-Code",
                              "claude_code",
                              "claudeCode",
                              "Codex",
                              "CURSOR",
                              "Pi",
                              " pi",
                              "pi ",
                              "pi\n",
                              "aider",
                              "claude",
                              "claude-code-x",
                              "Gemini",
                              "gemini-cli",
                              "Qwen",
                              "github-copilot",
                              "opencode-ai",
                              "Kilo",
                              "kilocode",
                              "kilo-code"}) {
        EXPECT_EQ(agentIDFromRawValue(other), std::nullopt) << other;
    }
    // The explicit length keeps the NUL in the view. Built from a plain C string, the view would
    // end at "pi" and match.
    EXPECT_EQ(agentIDFromRawValue(std::string_view("pi\0", 3)), std::nullopt);
}

// Covers both directions of the JSON conversion, which works on the bare string and not on a
// number or an object.
TEST(AgentID, CodedAsItsRawValue) {
    for (AgentID id : allAgentIDs) {
        const nlohmann::json json = id;
        EXPECT_EQ(json, std::string(rawValue(id)));
        EXPECT_EQ(json.get<AgentID>(), id);
    }
    // The two failures differ in type: an unknown string is refused as an invalid argument, while
    // a value that is no string fails with the JSON library's own type error. Code that catches
    // only one of them misses the other.
    EXPECT_THROW(nlohmann::json("aider").get<AgentID>(), std::invalid_argument);
    EXPECT_THROW(nlohmann::json(3).get<AgentID>(), nlohmann::json::type_error);
}

// Compares whole rows, so a change in any compared field fails here. The shapes that differ from
// what the factory functions give are prepared first, then placed in the table.
TEST(AgentIntegration, CatalogueHoldsTheRowsInOrder) {
    auto gemini = Hooks::json(HookShape::matcherGroups);
    // std::get throws if the factory built another kind of hook, so a wrong kind fails the test at
    // this line.
    std::get<Hooks::JSON>(gemini.value).handlerName = "tovo";
    std::get<Hooks::JSON>(gemini.value).millisecondTimeouts = true;
    // Used by two rows below, opencode and kilo, which must therefore agree in every MCP setting.
    auto opencodeMCP = MCPShape::json({{"type", "local"}});
    std::get<MCPShape::JSON>(opencodeMCP.value).serversKey = "mcp";
    std::get<MCPShape::JSON>(opencodeMCP.value).commandArray = true;
    std::get<MCPShape::JSON>(opencodeMCP.value).trailing = {{"enabled", "true"}};
    std::get<MCPShape::JSON>(opencodeMCP.value).comments = true;
    auto copilotMCP = MCPShape::json({{"type", "local"}});
    // The second text of each pair is JSON source, not a plain string: {} stands for an empty
    // object and ["*"] for an array with one string.
    std::get<MCPShape::JSON>(copilotMCP.value).trailing = {{"env", "{}"}, {"tools", "[\"*\"]"}};
    using Format = Hooks::ExtensionFile::Format;
    // Rows stand in the order of allAgentIDs. Two of them show the edges: pi has no MCP shape and
    // no client names, and copilot has two client names.
    const std::vector<AgentIntegration> expected{
        {AgentID::claudeCode, "Claude Code", Strings{"UserPromptSubmit"},
         Strings{"Stop", "StopFailure", "SessionEnd"}, Strings{"session_id"},
         Hooks::json(HookShape::matcherGroups), MCPShape::json({{"type", "stdio"}}),
         Strings{"claude-code"}},
        {AgentID::codex, "Codex", Strings{"UserPromptSubmit"},
         Strings{"Stop", "Interrupt", "SessionEnd"}, Strings{"session_id"},
         Hooks::json(HookShape::matcherGroups, {}, {{"Interrupt", 3}, {"SessionEnd", 3}}),
         MCPShape::tomlBlock(), Strings{"codex-mcp-client"}},
        {AgentID::cursor, "Cursor", Strings{"beforeSubmitPrompt"}, Strings{"stop", "sessionEnd"},
         Strings{"session_id", "conversation_id"}, Hooks::json(HookShape::flat, {{"version", "1"}}),
         MCPShape::json(), Strings{"cursor-vscode"}},
        {AgentID::pi, "Pi", Strings{"agent_start"}, Strings{"agent_end", "session_shutdown"},
         Strings{"session_id"}, Hooks::extensionFile(), std::nullopt, Strings{}},
        {AgentID::gemini, "Gemini CLI", Strings{"BeforeAgent"}, Strings{"AfterAgent", "SessionEnd"},
         Strings{"session_id"}, gemini, MCPShape::json(), Strings{"gemini-cli-mcp-client"}},
        {AgentID::opencode, "opencode", Strings{"session.busy"},
         Strings{"session.idle", "session.error"}, Strings{"session_id"},
         Hooks::extensionFile(Format::opencodePlugin), opencodeMCP, Strings{"opencode"}},
        {AgentID::copilot, "Copilot CLI", Strings{"userPromptSubmitted"},
         Strings{"agentStop", "errorOccurred", "sessionEnd"}, Strings{"sessionId"},
         Hooks::extensionFile(Format::copilotHooks), copilotMCP,
         Strings{"copilot-cli", "github-copilot-developer"}},
        {AgentID::qwen, "Qwen Code", Strings{"UserPromptSubmit"},
         Strings{"Stop", "StopFailure", "SessionEnd"}, Strings{"session_id"},
         Hooks::json(HookShape::matcherGroups), MCPShape::json(),
         Strings{"qwen-cli-mcp-client-tovo"}},
        {AgentID::kilo, "Kilo Code", Strings{"session.busy"},
         Strings{"session.idle", "session.error"}, Strings{"session_id"},
         Hooks::extensionFile(Format::opencodePlugin), opencodeMCP, Strings{"kilo"}},
    };
    EXPECT_EQ(AgentIntegration::all(), expected);
}

// Reads the shapes through their accessors, as a user of the catalogue would. jsonFile() gives
// null when the shape is of another kind, so each pointer is asserted before it is followed.
TEST(AgentIntegration, HookAndMCPShapesReadOut) {
    const Hooks::JSON* claude = AgentIntegration::named(AgentID::claudeCode).hooks.jsonFile();
    ASSERT_NE(claude, nullptr);
    EXPECT_EQ(claude->shape, HookShape::matcherGroups);
    EXPECT_TRUE(claude->newFile.empty());

    const Hooks::JSON* cursor = AgentIntegration::named(AgentID::cursor).hooks.jsonFile();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->shape, HookShape::flat);
    // Must stop the test on failure, because the next lines read element 0.
    ASSERT_EQ(cursor->newFile.size(), 1U);
    EXPECT_EQ(cursor->newFile[0].key, "version");
    // The number literal 1, not the string "1".
    EXPECT_EQ(cursor->newFile[0].valueJSON, "1");
    // Parsing proves that the text yields an integer; a quoted "1" inside it would parse as a
    // string.
    EXPECT_TRUE(nlohmann::json::parse(cursor->newFile[0].valueJSON).is_number_integer());

    const AgentIntegration& pi = AgentIntegration::named(AgentID::pi);
    // An extension file excludes the JSON form, so the two accessors have to disagree here.
    EXPECT_TRUE(pi.hooks.isExtensionFile());
    EXPECT_EQ(pi.hooks.jsonFile(), nullptr);
    EXPECT_FALSE(pi.mcpShape.has_value());

    // Two steps guard the read: the optional may be empty, as it is for pi, and the shape may be
    // other than JSON, as it is for codex.
    const auto& claudeMCP = AgentIntegration::named(AgentID::claudeCode).mcpShape;
    ASSERT_TRUE(claudeMCP.has_value());
    ASSERT_NE(claudeMCP->jsonFile(), nullptr);
    EXPECT_EQ(claudeMCP->jsonFile()->entry,
              (std::map<std::string, std::string>{{"type", "stdio"}}));

    const auto& codexMCP = AgentIntegration::named(AgentID::codex).mcpShape;
    ASSERT_TRUE(codexMCP.has_value());
    EXPECT_TRUE(codexMCP->isTOMLBlock());
    EXPECT_EQ(codexMCP->jsonFile(), nullptr);

    const auto& cursorMCP = AgentIntegration::named(AgentID::cursor).mcpShape;
    ASSERT_TRUE(cursorMCP.has_value());
    ASSERT_NE(cursorMCP->jsonFile(), nullptr);
    // An empty map means that json() without arguments adds no fixed members, unlike the type
    // member of claudeCode above.
    EXPECT_TRUE(cursorMCP->jsonFile()->entry.empty());
}

// Compares addresses, not contents: named() has to return a reference into the one list that all()
// returns, so callers may keep it. Index 1 is codex, second in catalogue order.
TEST(AgentIntegration, CatalogueIsBuiltOnce) {
    EXPECT_EQ(&AgentIntegration::all(), &AgentIntegration::all());
    EXPECT_EQ(&AgentIntegration::named(AgentID::codex), &AgentIntegration::all()[1]);
}

// The loop catches a lookup that lands on a neighbouring row, which is what a mismatch between the
// identifiers' order and the rows' order would cause.
TEST(AgentIntegration, NamedGivesEveryAgentItsRow) {
    for (AgentID id : allAgentIDs)
        EXPECT_EQ(AgentIntegration::named(id).id, id);
    EXPECT_EQ(AgentIntegration::named(AgentID::claudeCode).name, "Claude Code");
    EXPECT_EQ(AgentIntegration::named(AgentID::codex).name, "Codex");
    EXPECT_EQ(AgentIntegration::named(AgentID::cursor).name, "Cursor");
    EXPECT_EQ(AgentIntegration::named(AgentID::pi).name, "Pi");
    EXPECT_EQ(AgentIntegration::named(AgentID::qwen).name, "Qwen Code");
}

// The lookup takes raw values such as "pi", not names such as "Pi".
TEST(AgentIntegration, DisplayNameOfRawValues) {
    EXPECT_EQ(AgentIntegration::displayName("claude-code"), "Claude Code");
    EXPECT_EQ(AgentIntegration::displayName("codex"), "Codex");
    EXPECT_EQ(AgentIntegration::displayName("cursor"), "Cursor");
    EXPECT_EQ(AgentIntegration::displayName("pi"), "Pi");
    // Text that names no agent comes back unchanged.
    EXPECT_EQ(AgentIntegration::displayName("gemini"), "Gemini CLI");
    EXPECT_EQ(AgentIntegration::displayName("copilot"), "Copilot CLI");
    // "Claude Code" and "Pi" are display names already and come back only because unknown text is
    // echoed. "cursor-vscode " fails to match through its trailing space alone, and the non-ASCII
    // text has to survive byte for byte.
    for (const char* other : {"aider", "Claude-Code", "Claude Code", "", " codex", "Pi", "möbius 🚀",
                              "Codex-MCP-Client", "cursor-vscode "}) {
        EXPECT_EQ(AgentIntegration::displayName(other), other);
    }
}

// An MCP hold is named by the client's own name, which the agents choose apart from their raw
// values.
TEST(AgentIntegration, MCPClientNamesNameTheirAgent) {
    // Some agents use their raw value as client name, such as kilo, and others do not: "codex" is
    // a raw value yet names no client, so the two lookups must stay apart. Two names may lead to
    // one agent, as with copilot.
    const std::vector<std::pair<std::string, std::optional<AgentID>>> cases = {
        {"claude-code", AgentID::claudeCode},
        {"codex-mcp-client", AgentID::codex},
        {"cursor-vscode", AgentID::cursor},
        {"gemini-cli-mcp-client", AgentID::gemini},
        {"opencode", AgentID::opencode},
        {"copilot-cli", AgentID::copilot},
        {"github-copilot-developer", AgentID::copilot},
        {"qwen-cli-mcp-client-tovo", AgentID::qwen},
        {"kilo", AgentID::kilo},
        // Qwen Code's client carries the name the server has in its settings: only Tovo's.
        {"qwen-cli-mcp-client-other", std::nullopt},
        {"codex", std::nullopt},
        {"pi", std::nullopt},
        {"Codex-MCP-Client", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [client, agent] : cases) {
        EXPECT_EQ(AgentIntegration::agentOfMCPClient(client), agent) << client;
    }
    // displayName() accepts client names as well as raw values, so one call serves both kinds of
    // text. The first three can only be found as client names; "kilo" is both and gives the same
    // name either way.
    EXPECT_EQ(AgentIntegration::displayName("codex-mcp-client"), "Codex");
    EXPECT_EQ(AgentIntegration::displayName("cursor-vscode"), "Cursor");
    EXPECT_EQ(AgentIntegration::displayName("qwen-cli-mcp-client-tovo"), "Qwen Code");
    EXPECT_EQ(AgentIntegration::displayName("kilo"), "Kilo Code");
}

}  // namespace
}  // namespace tovo
