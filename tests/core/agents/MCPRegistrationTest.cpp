/*
 * Follows one server entry named tovo through the config files of several agents. mcpState
 * classifies a file's text against the wanted executable, installMCP returns the text with the
 * entry in place, and removeMCP returns the text without it, or std::nullopt when there is nothing
 * to take out. The functions work on strings, with the agent's row choosing the format and the
 * key. The tests chain them: installed text has to read back as current, a second install has to
 * change nothing, and a removal has to leave the user's own bytes alone.
 */
#include "core/agents/MCPRegistration.h"

#include <gtest/gtest.h>

#include "core/agents/ConfigEditError.h"
#include "core/agents/TOMLBlock.h"
#include "core/json/JSONDocument.h"
#include "support/AgentRows.h"

namespace tovo {
namespace {

// The path an entry must name to be current. An entry of the same shape with another path to a
// tovo program, such as /old/tovo, is stale.
constexpr std::string_view executable = "/opt/tovo/bin/tovo";

using test::claude;
using test::codex;
using test::cursor;
using test::pi;

// Hands over the parsed root as if it were the server entry itself, so the cases need no enclosing
// server list. The result is the command when the entry is Tovo's and std::nullopt otherwise.
std::optional<std::string> ownCommandIn(const std::string& entry) {
    return ownMCPCommand(JSONDocument::parse(entry).root);
}

TEST(MCPRegistration, RecognisesTovosEntry) {
    EXPECT_EQ(ownCommandIn(R"({"command": "/a/tovo", "args": ["__mcp"]})"), "/a/tovo");
    // A bare program name counts as well as a full path, and a key such as "type" plays no part.
    // The 3 behind "__mcp" is not a string and does not spoil the match, whereas the extra string
    // "x" in the list below does.
    EXPECT_EQ(ownCommandIn(R"({"type": "x", "command": "tovo", "args": ["__mcp", 3]})"), "tovo");
    // Each entry breaks one condition: the program's file name, the argument, the number of string
    // arguments, the type of "args", its presence, the type of "command", and the entry being an
    // object at all.
    for (const char* entry : {
             R"({"command": "/usr/bin/other", "args": ["__mcp"]})",
             R"({"command": "/a/tovo", "args": ["serve"]})",
             R"({"command": "/a/tovo", "args": ["__mcp", "x"]})",
             R"({"command": "/a/tovo", "args": "__mcp"})",
             R"({"command": "/a/tovo"})",
             R"({"command": 1, "args": ["__mcp"]})",
             R"(["/a/tovo", "__mcp"])",
         }) {
        EXPECT_EQ(ownCommandIn(entry), std::nullopt) << entry;
    }
}

const AgentIntegration& row(AgentID id) {
    return AgentIntegration::named(id);
}

// opencode writes the program and its arguments as one array, and nothing else may ride along.
TEST(MCPRegistration, RecognisesTovosCommandArray) {
    EXPECT_EQ(ownCommandIn(R"({"type": "local", "command": ["/a/tovo", "__mcp"]})"), "/a/tovo");
    // A switched-off server is still Tovo's, since recognition does not look at "enabled".
    EXPECT_EQ(ownCommandIn(R"({"command": ["tovo", "__mcp"], "enabled": false})"), "tovo");
    // Length and order both count in the array form: the program first, "__mcp" second, nothing
    // after. The empty array makes sure that a first element is not taken for granted.
    for (const char* entry : {
             R"({"command": ["/a/tovo"]})",
             R"({"command": ["/a/tovo", "__mcp", "x"]})",
             R"({"command": ["/a/other", "__mcp"]})",
             R"({"command": ["__mcp", "/a/tovo"]})",
             R"({"command": ["/a/tovo", "__mcp"], "args": ["__mcp"]})",
             R"({"command": []})",
         }) {
        EXPECT_EQ(ownCommandIn(entry), std::nullopt) << entry;
    }
}

TEST(MCPRegistration, NewFilesOfTheOtherAgents) {
    const std::string plain = "{\n  \"mcpServers\": {\n    \"tovo\": {\n"
                              "      \"command\": \"/opt/tovo/bin/tovo\",\n"
                              "      \"args\": [\n        \"__mcp\"\n      ]\n    }\n  }\n}\n";
    // With no file to edit, the whole document is written, indented by two spaces and ended with a
    // line feed. The two agents here share the plain form. The next two need more: opencode takes
    // one command array under "mcp", and copilot wants "type", "env" and "tools" beside the
    // command.
    EXPECT_EQ(installMCP(row(AgentID::gemini), std::nullopt, executable), plain);
    EXPECT_EQ(installMCP(row(AgentID::qwen), std::nullopt, executable), plain);
    EXPECT_EQ(installMCP(row(AgentID::opencode), std::nullopt, executable),
              "{\n  \"mcp\": {\n    \"tovo\": {\n      \"type\": \"local\",\n"
              "      \"command\": [\n        \"/opt/tovo/bin/tovo\",\n        \"__mcp\"\n"
              "      ],\n      \"enabled\": true\n    }\n  }\n}\n");
    EXPECT_EQ(installMCP(row(AgentID::copilot), std::nullopt, executable),
              "{\n  \"mcpServers\": {\n    \"tovo\": {\n      \"type\": \"local\",\n"
              "      \"command\": \"/opt/tovo/bin/tovo\",\n"
              "      \"args\": [\n        \"__mcp\"\n      ],\n      \"env\": {},\n"
              "      \"tools\": [\n        \"*\"\n      ]\n    }\n  }\n}\n");
}

// opencode's servers live under "mcp", beside its other settings; its "mcpServers" is no server
// list of its own and stays untouched.
TEST(MCPRegistration, OpencodeStatesAndEdits) {
    const auto& opencode = row(AgentID::opencode);
    struct Case {
        std::string data;
        ConfigState state;
    };
    // A server of type "remote" has no command to recognise, so it counts as someone else's and
    // blocks. A server list of the wrong type blocks too, with the agent's own key, here mcp, in
    // the reason. The unclosed comment shows that accepting comments does not mean accepting
    // broken ones.
    const std::vector<Case> cases = {
        {R"({"$schema": "https://x/config.json"})", ConfigState::absent()},
        {R"({"mcpServers": {"tovo": {"command": "/usr/bin/other", "args": []}}})",
         ConfigState::absent()},
        {R"({"mcp": {"tovo": {"type": "local", "command": ["/opt/tovo/bin/tovo", "__mcp"]}}})",
         ConfigState::current()},
        {R"({"mcp": {"tovo": {"type": "local", "command": ["/old/tovo", "__mcp"]}}})",
         ConfigState::stale()},
        {R"({"mcp": {"tovo": {"type": "remote", "url": "http://x"}}})",
         ConfigState::blocked("another MCP server is already named tovo")},
        {R"({"mcp": []})", ConfigState::blocked("mcp is not an object")},
        // opencode reads comments and trailing commas (JSONC).
        {"{\n  // mine\n  \"mcp\": {},\n}\n", ConfigState::absent()},
        {"{\n  /* never closed\n  \"mcp\": {}\n}\n", ConfigState::blocked("not valid JSON")},
    };
    for (const auto& [data, state] : cases) {
        EXPECT_EQ(mcpState(opencode, data, executable), state) << data;
    }

    // Plain JSON indented with tabs. The new entry has to take over the tabs, and the comma that
    // installing puts behind "docs" has to go again on removal, or the last comparison with this
    // text would fail.
    const std::string theirs =
        "{\n\t\"theme\": \"dark\",\n\t\"mcp\": {\n\t\t\"docs\": {\n\t\t\t\"type\": "
        "\"remote\",\n\t\t\t\"url\": \"http://x\"\n\t\t}\n\t}\n}\n";
    const auto connected = installMCP(opencode, theirs, executable);
    EXPECT_EQ(connected,
              "{\n\t\"theme\": \"dark\",\n\t\"mcp\": {\n\t\t\"docs\": {\n\t\t\t\"type\": "
              "\"remote\",\n\t\t\t\"url\": \"http://x\"\n\t\t},\n\t\t\"tovo\": {\n\t\t\t"
              "\"type\": \"local\",\n\t\t\t\"command\": [\n\t\t\t\t\"/opt/tovo/bin/tovo\",\n"
              "\t\t\t\t\"__mcp\"\n\t\t\t],\n\t\t\t\"enabled\": true\n\t\t}\n\t}\n}\n");
    EXPECT_EQ(mcpState(opencode, connected, executable), ConfigState::current());
    EXPECT_EQ(removeMCP(opencode, connected), theirs);
}

// JSONC, as opencode and Kilo Code read it, is edited as text: the server goes in after the last
// member in the file's own indentation and comes out again byte for byte, and every comment and
// trailing comma of the user's stays.
TEST(MCPRegistration, JSONCKeepsCommentsAndCommas) {
    struct Case {
        const char* name;
        std::string file;
        std::string connected;
        std::string disconnected;  // the file itself where empty
    };
    // The entry as it would stand one level deep, with its closing brace at two spaces. The
    // expected texts below that are indented by spaces need it one level deeper and pass it
    // through nested.
    const std::string entry = "{\n    \"type\": \"local\",\n    \"command\": [\n      "
                              "\"/opt/tovo/bin/tovo\",\n      \"__mcp\"\n    ],\n    "
                              "\"enabled\": true\n  }";
    // Puts more behind each line feed, so the first line, which follows its key, is not moved.
    // With two spaces the line of "type" goes from four to six. The search goes on one past the
    // line feed just handled, so none is indented twice.
    const auto nested = [](std::string text, const std::string& more) {
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1)) {
            text.insert(at + 1, more);
        }
        return text;
    };
    const std::vector<Case> cases = {
        {"no servers yet", "{\n  // mine\n  \"theme\": \"dark\", /* dark */\n}\n",
         "{\n  // mine\n  \"theme\": \"dark\",\n  \"mcp\": {\n    \"tovo\": " +
             nested(entry, "  ") + "\n  }, /* dark */\n}\n",
         ""},
        {"beside another server",
         "{\n  \"mcp\": {\n    // servers\n    \"docs\": {\"type\": \"remote\"},\n  },\n}\n",
         "{\n  \"mcp\": {\n    // servers\n    \"docs\": {\"type\": \"remote\"},\n    \"tovo\": " +
             nested(entry, "  ") + ",\n  },\n}\n",
         ""},
        {"comment-like strings", "{\n  \"url\": \"http://x/*y*/\", // a \"quoted\" } brace\n}",
         "{\n  \"url\": \"http://x/*y*/\",\n  \"mcp\": {\n    \"tovo\": " + nested(entry, "  ") +
             "\n  }, // a \"quoted\" } brace\n}",
         ""},
        {"tabs and CRLF", "{\r\n\t// tabs\r\n\t\"a\": [1, 2,],\r\n}",
         "{\r\n\t// tabs\r\n\t\"a\": [1, 2,],\r\n\t\"mcp\": {\r\n\t\t\"tovo\": {\r\n\t\t\t"
         "\"type\": \"local\",\r\n\t\t\t\"command\": [\r\n\t\t\t\t\"/opt/tovo/bin/tovo\",\r\n"
         "\t\t\t\t\"__mcp\"\r\n\t\t\t],\r\n\t\t\t\"enabled\": true\r\n\t\t}\r\n\t},\r\n}",
         ""},
        {"on one line", "{ /* one */ \"theme\": \"dark\" }",
         "{ /* one */ \"theme\": \"dark\", \"mcp\": {\"tovo\": {\"type\": \"local\", "
         "\"command\": [\"/opt/tovo/bin/tovo\", \"__mcp\"], \"enabled\": true}} }",
         ""},
        // An empty server list that Tovo filled goes with Tovo's server, as in plain JSON.
        {"empty servers", "{\n  // mine\n  \"mcp\": {},\n}\n",
         "{\n  // mine\n  \"mcp\": {\n    \"tovo\": " + nested(entry, "  ") + "\n  },\n}\n",
         "{\n  // mine\n}\n"},
        {"an old entry of Tovo's",
         "{\n  \"mcp\": {\n    \"tovo\": {\"command\": [\"/old/tovo\", \"__mcp\"]}, // mine\n"
         "    \"docs\": {},\n  },\n}\n",
         "{\n  \"mcp\": {\n    \"tovo\": " + nested(entry, "  ") +
             ", // mine\n    \"docs\": {},\n  },\n}\n",
         "{\n  \"mcp\": {\n    // mine\n    \"docs\": {},\n  },\n}\n"},
    };
    for (const auto id : {AgentID::opencode, AgentID::kilo}) {
        for (const auto& [name, file, connected, disconnected] : cases) {
            const auto& agent = row(id);
            // The starting file must not count as connected already, or the checks after the
            // install would prove little.
            EXPECT_NE(mcpState(agent, file, executable), ConfigState::current()) << name;
            const auto written = installMCP(agent, file, executable);
            EXPECT_EQ(written, connected) << name;
            EXPECT_EQ(mcpState(agent, written, executable), ConfigState::current()) << name;
            // Connecting again must give the same bytes, not a second entry or a new layout.
            EXPECT_EQ(installMCP(agent, written, executable), written) << name;
            // Two cases cannot get their first text back: an "mcp" that was empty goes together
            // with the server, and an old entry has been overwritten by the time it is removed.
            EXPECT_EQ(removeMCP(agent, written), disconnected.empty() ? file : disconnected)
                << name;
        }
    }
    // An agent that reads plain JSON only is not handed comments.
    EXPECT_EQ(mcpState(cursor(), "{\n  // mine\n}\n", executable),
              ConfigState::blocked("not valid JSON"));
}

TEST(MCPRegistration, NewFiles) {
    EXPECT_EQ(
        installMCP(cursor(), std::nullopt, executable),
        "{\n  \"mcpServers\": {\n    \"tovo\": {\n      \"command\": \"/opt/tovo/bin/tovo\",\n"
        "      \"args\": [\n        \"__mcp\"\n      ]\n    }\n  }\n}\n");
    // The claude entry names its transport in "type", which the cursor entry above does without.
    EXPECT_EQ(installMCP(claude(), std::nullopt, executable),
              "{\n  \"mcpServers\": {\n    \"tovo\": {\n      \"type\": \"stdio\",\n"
              "      \"command\": \"/opt/tovo/bin/tovo\",\n"
              "      \"args\": [\n        \"__mcp\"\n      ]\n    }\n  }\n}\n");
    // Codex keeps its servers in TOML, so a new file is exactly the marked block with no empty
    // line before it.
    EXPECT_EQ(installMCP(codex(), std::nullopt, executable), tomlBlockText(executable));
    EXPECT_EQ(mcpState(pi(), std::nullopt, executable), ConfigState::absent());
}

TEST(MCPRegistration, JSONStates) {
    const auto taken = ConfigState::blocked("another MCP server is already named tovo");
    struct Case {
        std::optional<std::string> data;
        ConfigState state;
    };
    // A missing file is absent, but an empty one is blocked, because no bytes at all are not a
    // JSON document. "[]" does parse, yet gets the same reason, since the root has to be an
    // object. Whatever stands under tovo without being Tovo's, even a plain string, is taken and
    // not stale: stale would allow a connect to replace it.
    const std::vector<Case> cases = {
        {std::nullopt, ConfigState::absent()},
        {R"({"projects": {}})", ConfigState::absent()},
        {R"({"mcpServers": {"other": {}}})", ConfigState::absent()},
        {R"({"mcpServers": {"tovo": {"command": "/opt/tovo/bin/tovo", "args": ["__mcp"]}}})",
         ConfigState::current()},
        {R"({"mcpServers": {"tovo": {"command": "/old/tovo", "args": ["__mcp"]}}})",
         ConfigState::stale()},
        {R"({"mcpServers": {"tovo": {"command": "/usr/bin/other", "args": ["__mcp"]}}})", taken},
        {R"({"mcpServers": {"tovo": {"command": "/a/tovo", "args": ["serve"]}}})", taken},
        {R"({"mcpServers": {"tovo": "x"}})", taken},
        {R"({"mcpServers": []})", ConfigState::blocked("mcpServers is not an object")},
        {R"({"mcpServers": "tovo"})", ConfigState::blocked("mcpServers is not an object")},
        {"", ConfigState::blocked("not valid JSON")},
        {"[]", ConfigState::blocked("not valid JSON")},
        {"{", ConfigState::blocked("not valid JSON")},
    };
    for (const auto& [data, state] : cases) {
        EXPECT_EQ(mcpState(cursor(), data, executable), state) << data.value_or("<none>");
    }
}

TEST(MCPRegistration, StaleEntryIsReplacedWhereItStands) {
    const std::string file = R"({
  "mcpServers": {
    "a": {
      "command": "a"
    },
    "tovo": {
      "type": "stdio",
      "command": "/old/tovo",
      "args": [
        "__mcp"
      ]
    },
    "z": {
      "command": "z"
    }
  }
})";
    // Only the command's value changes. The entry stays between "a" and "z", since taking it out
    // and adding it again would move it to the end, and no final line feed is added to a file that
    // had none.
    const auto connected = installMCP(claude(), file, executable);
    EXPECT_EQ(connected, R"({
  "mcpServers": {
    "a": {
      "command": "a"
    },
    "tovo": {
      "type": "stdio",
      "command": "/opt/tovo/bin/tovo",
      "args": [
        "__mcp"
      ]
    },
    "z": {
      "command": "z"
    }
  }
})");
    EXPECT_EQ(installMCP(claude(), connected, executable), connected);
}

TEST(MCPRegistration, BlockedFilesAreNotConnected) {
    // An empty document, a server list of the wrong type and a foreign tovo. Installing throws
    // instead of returning text, so the caller gets nothing it could write over the user's file.
    for (const std::string data :
         {"", R"({"mcpServers": []})", R"({"mcpServers": {"tovo": {"command": "x"}}})"}) {
        EXPECT_THROW(installMCP(cursor(), data, executable), ConfigEditError) << data;
    }
    // The bare header is enough to block. It has no command that would make it Tovo's, and a block
    // appended after it would declare the same table twice, which TOML forbids.
    EXPECT_THROW(installMCP(codex(), std::string("[mcp_servers.tovo]\n"), executable),
                 ConfigEditError);
}

TEST(MCPRegistration, RemovalTakesOnlyTovosEntry) {
    // With another server in the list, only the entry and its comma come and go; the list itself
    // stays.
    const std::string others = "{\n  \"mcpServers\": {\n    \"a\": {}\n  },\n  \"b\": 1\n}\n";
    EXPECT_EQ(removeMCP(cursor(), installMCP(cursor(), others, executable)), others);

    // Here installing has to create "mcpServers", so removal has to take the emptied object out as
    // well, or an empty "mcpServers" would be left in the user's file.
    const std::string only = "{\n  \"b\": 1\n}\n";
    EXPECT_EQ(removeMCP(cursor(), installMCP(cursor(), only, executable)), only);

    // std::nullopt means that nothing needs writing, which is not the same as an empty text. It
    // covers a missing file, a foreign tovo, a list of the wrong type and a root that is no
    // object; the last three block a connect but are no error for a removal.
    EXPECT_EQ(removeMCP(cursor(), std::nullopt), std::nullopt);
    EXPECT_EQ(removeMCP(cursor(), std::string(R"({"mcpServers": {"tovo": {"command": "x"}}})")),
              std::nullopt);
    EXPECT_EQ(removeMCP(cursor(), std::string(R"({"mcpServers": []})")), std::nullopt);
    EXPECT_EQ(removeMCP(cursor(), std::string("[]")), std::nullopt);
    // Text that does not parse cannot be searched for Tovo's entry, so removal throws instead of
    // answering that there was nothing to remove. The exception is caught by hand because
    // EXPECT_THROW would not check its reason.
    try {
        removeMCP(cursor(), std::string("{"));
        FAIL() << "removed from broken JSON";
    } catch (const ConfigEditError& error) {
        EXPECT_EQ(error.reason, "not valid JSON");
    }

    // A foreign server written under the same name beside Tovo's stays.
    const std::string twice = R"({"mcpServers":{"tovo":{"command":"/a/tovo","args":["__mcp"]},)"
                              R"("tovo":{"command":"/usr/bin/other"}}})";
    // The first tovo goes with the comma behind it, and the second is kept because its command is
    // not Tovo's.
    EXPECT_EQ(removeMCP(cursor(), twice),
              R"({"mcpServers":{"tovo":{"command":"/usr/bin/other"}}})");

    // The TOML route has to undo its separator too: the empty line that installing puts before the
    // block goes with it.
    EXPECT_EQ(removeMCP(codex(), installMCP(codex(), std::string("a = 1\n"), executable)),
              "a = 1\n");
}

// The agents' readers keep the last member of a key written twice: Tovo's entry counts only
// there, and a connect puts it there.
TEST(MCPRegistration, TovosEntryGoesWhereTheAgentReads) {
    const std::string own = R"({"command":"/opt/tovo/bin/tovo","args":["__mcp"]})";
    struct Case {
        const char* name;
        std::string file;
        ConfigState state;
    };
    // In the first file the list that counts holds only "a", so the state is absent although
    // Tovo's entry stands earlier in the text. The other two differ only in which tovo comes last,
    // and that alone decides between blocked and current.
    const std::vector<Case> cases = {
        {"in a shadowed mcpServers",
         R"({"mcpServers":{"tovo":)" + own + R"(},"mcpServers":{"a":{}}})", ConfigState::absent()},
        {"shadowed by a foreign tovo",
         R"({"mcpServers":{"tovo":)" + own + R"(,"tovo":{"command":"x"}}})",
         ConfigState::blocked("another MCP server is already named tovo")},
        {"shadowing a foreign tovo",
         R"({"mcpServers":{"tovo":{"command":"x"},"tovo":)" + own + "}}", ConfigState::current()},
    };
    for (const auto& [name, file, state] : cases) {
        EXPECT_EQ(mcpState(cursor(), file, executable), state) << name;
    }
    // Uses the first row by its index, so the shadowed list has to stay first in the table. The
    // connect adds an entry to the last list and leaves the shadowed one as it is.
    const auto connected = installMCP(cursor(), cases[0].file, executable);
    EXPECT_EQ(connected,
              R"({"mcpServers":{"tovo":)" + own + R"(},"mcpServers":{"a":{},"tovo":)" + own + "}}");
    // Removal takes Tovo's entry out of both lists. The first list is empty after that and goes
    // too, while the one with "a" stays.
    EXPECT_EQ(removeMCP(cursor(), connected), R"({"mcpServers":{"a":{}}})");
}

}  // namespace
}  // namespace tovo
