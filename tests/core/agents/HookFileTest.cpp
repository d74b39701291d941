/*
 * Checks the text transformations that put Tovo's hooks into an agent's configuration and take
 * them out again; apart from the inputs no file is involved. installHooks gives the new bytes,
 * hookState judges given bytes as absent, current, stale or blocked, and removeHooks tells whether
 * to rewrite, delete or leave the file. Tovo's entries are found by the form of their command, so
 * those with an old path are found too. For agents whose settings are shared with the user, an
 * install followed by a removal has to give the user's bytes back; for Pi and Copilot the whole
 * file is Tovo's and is replaced or deleted as one.
 */
#include "core/agents/HookFile.h"

#include <gtest/gtest.h>

#include "core/agents/ConfigEditError.h"
#include "core/agents/TovoCommand.h"
#include "core/json/JSONDocument.h"
#include "support/AgentRows.h"

namespace tovo {
namespace {

constexpr std::string_view executable = "/opt/tovo/bin/tovo";

using test::claude;
using test::codex;
using test::cursor;
using test::pi;

// A hook command as a JSON string literal, for `agent` at `path`.
std::string commandLiteral(AgentID agent, std::string_view path = executable) {
    // The quotes around the path are escaped once for JSON, so the shell sees "/opt/tovo/bin/tovo"
    // __hook codex --pid $PPID and the rest. The path is pasted in as it is, so it must hold no
    // quote or backslash.
    std::string literal = "\"\\\"";
    literal += path;
    literal += "\\\" __hook " + std::string(rawValue(agent)) + " --pid $PPID 2>/dev/null || true\"";
    return literal;
}

std::string bytesOf(const HookRemoval& removal) {
    // The check does not end the test: after a wrong kind the bytes are still returned, and the
    // caller's comparison fails as well.
    EXPECT_EQ(removal.kind, HookRemoval::Kind::rewrite);
    return removal.bytes;
}

TEST(HookFile, RecognisesTovosOwnCommand) {
    struct Case {
        const AgentIntegration* integration;
        std::string command;
        std::optional<std::string> executable;
    };
    const auto hook = [](std::string_view path) { return TovoCommand::hook(path, AgentID::codex); };
    // A command is Tovo's when its first word, quoted or bare, has "tovo" as its last path
    // component, and "__hook" with exactly this agent's name follows. Letter case, a longer name
    // such as "tovo-old" or "codexx", a leading space and an unclosed quote each rule it out. What
    // comes after the agent's name does not matter, so entries with and without --pid both count.
    // The result is the path with its quoting undone.
    const std::vector<Case> cases = {
        {&codex(), hook("/opt/tovo/bin/tovo"), "/opt/tovo/bin/tovo"},
        {&codex(), hook("/old place/tovo"), "/old place/tovo"},
        {&codex(), hook(R"x(/we"ird\$`/tovo)x"), R"x(/we"ird\$`/tovo)x"},
        {&codex(), "/usr/bin/tovo __hook codex", "/usr/bin/tovo"},
        {&codex(), "/usr/bin/tovo __hook codex --pid 1", "/usr/bin/tovo"},
        {&codex(), "tovo __hook codex", "tovo"},
        {&claude(), hook("/opt/tovo/bin/tovo"), std::nullopt},  // another agent's entry
        {&codex(), "/usr/bin/tovo __hook codexx", std::nullopt},
        {&codex(), "/usr/bin/Tovo __hook codex", std::nullopt},
        {&codex(), "/usr/bin/tovo-old __hook codex", std::nullopt},
        {&codex(), "/usr/bin/tovo __mcp", std::nullopt},
        {&codex(), "/usr/bin/tovo", std::nullopt},
        {&codex(), " /usr/bin/tovo __hook codex", std::nullopt},
        {&codex(), "\"/usr/bin/tovo __hook codex", std::nullopt},
        {&codex(), "", std::nullopt},
    };
    for (const auto& [integration, command, expected] : cases) {
        EXPECT_EQ(ownHookExecutable(*integration, command), expected) << command;
    }
    // Only the first word is unquoted. The remainder keeps its leading space, and a quoted empty
    // word is still a word.
    EXPECT_EQ(splitCommand(R"x("a\"b" rest)x"), (SplitCommand{"a\"b", " rest"}));
    EXPECT_EQ(splitCommand(R"x("" x)x"), (SplitCommand{"", " x"}));
    EXPECT_EQ(lastPathComponent("/usr/bin/tovo/"), "tovo");
    EXPECT_EQ(lastPathComponent("tovo"), "tovo");
}

TEST(HookFile, NewClaudeSettings) {
    const auto command = commandLiteral(AgentID::claudeCode);
    // Claude's handlers sit two levels deep: each event holds a list of groups, and each group
    // holds its own "hooks" list. All four events get the same group, with a timeout of 5.
    const auto group = "[\n      {\n        \"hooks\": [\n          {\n            \"type\": "
                       "\"command\",\n            \"command\": " +
                       command +
                       ",\n            \"timeout\": 5\n          }\n        ]\n      }\n    ]";
    EXPECT_EQ(installHooks(claude(), std::nullopt, executable),
              "{\n  \"hooks\": {\n    \"UserPromptSubmit\": " + group +
                  ",\n    \"Stop\": " + group + ",\n    \"StopFailure\": " + group +
                  ",\n    \"SessionEnd\": " + group + "\n  }\n}\n");
}

TEST(HookFile, NewCursorHooks) {
    // Cursor takes the command directly in the event's list, without a group, type or timeout, and
    // its file needs a "version" ahead of "hooks".
    const auto entry =
        "[\n      {\n        \"command\": " + commandLiteral(AgentID::cursor) + "\n      }\n    ]";
    EXPECT_EQ(installHooks(cursor(), std::nullopt, executable),
              "{\n  \"version\": 1,\n  \"hooks\": {\n    \"beforeSubmitPrompt\": " + entry +
                  ",\n    \"stop\": " + entry + ",\n    \"sessionEnd\": " + entry + "\n  }\n}\n");
}

// Gemini CLI names its hooks and reads their timeouts in milliseconds.
TEST(HookFile, NewGeminiSettings) {
    const auto& gemini = AgentIntegration::named(AgentID::gemini);
    const auto group = "[\n      {\n        \"hooks\": [\n          {\n            \"type\": "
                       "\"command\",\n            \"command\": " +
                       commandLiteral(AgentID::gemini) +
                       ",\n            \"name\": \"tovo\",\n            \"timeout\": 5000\n"
                       "          }\n        ]\n      }\n    ]";
    const auto file = installHooks(gemini, std::nullopt, executable);
    EXPECT_EQ(file, "{\n  \"hooks\": {\n    \"BeforeAgent\": " + group + ",\n    \"AfterAgent\": " +
                        group + ",\n    \"SessionEnd\": " + group + "\n  }\n}\n");
    EXPECT_EQ(hookState(gemini, file, executable), ConfigState::current());
    // A handler written with the timeout in seconds would end Tovo's hook after 5 ms.
    auto seconds = file;
    // Replaces every 5000 by 5. The search starts over each time and ends because the new text no
    // longer contains "5000".
    for (auto at = seconds.find("5000"); at != std::string::npos; at = seconds.find("5000"))
        seconds.replace(at, 4, "5");
    EXPECT_EQ(hookState(gemini, seconds, executable), ConfigState::stale());
    // The stale handlers are replaced where they stand, so the result is the same bytes as a new
    // file.
    EXPECT_EQ(installHooks(gemini, seconds, executable), file);
}

// Copilot CLI reads every file in its hooks folder: Tovo's is its own, written whole, and each
// handler names its event on the command line, since the payloads do not.
TEST(HookFile, CopilotHookFile) {
    const auto& copilot = AgentIntegration::named(AgentID::copilot);
    const auto handler = [](const char* event, std::string_view path = executable) {
        return "[\n      {\n        \"type\": \"command\",\n        \"bash\": \"\\\"" +
               std::string(path) + "\\\" __hook copilot --event " + event +
               " --pid $PPID 2>/dev/null || true\",\n        \"timeoutSec\": 10\n      }\n    ]";
    };
    const auto source = extensionSource(copilot, executable);
    EXPECT_EQ(source, "{\n  \"version\": 1,\n  \"hooks\": {\n    \"userPromptSubmitted\": " +
                          handler("userPromptSubmitted") +
                          ",\n    \"agentStop\": " + handler("agentStop") +
                          ",\n    \"errorOccurred\": " + handler("errorOccurred") +
                          ",\n    \"sessionEnd\": " + handler("sessionEnd") + "\n  }\n}\n");

    // The same file as written for another path: still Tovo's, so it is stale and may be rewritten
    // or deleted.
    const auto moved = extensionSource(copilot, "/old/tovo");
    const std::string foreign =
        R"({"version": 1, "hooks": {"agentStop": [{"type": "command", "bash": "notify-send done"}]}})";
    // One of the two handlers has the form of Tovo's command, but the user's handler beside it
    // makes the file not Tovo's. It is then neither rewritten nor deleted, since either would lose
    // the user's entry.
    const std::string mixed =
        R"({"version": 1, "hooks": {"agentStop": [{"type": "command", "bash": "notify-send done"},
        {"type": "command", "bash": "/old/tovo __hook copilot --event agentStop"}]}})";
    struct Case {
        std::optional<std::string> data;
        ConfigState state;
        HookRemoval removal;
    };
    const auto notOurs = ConfigState::blocked("not written by Tovo");
    // An absent file can be created, but an empty or broken one exists and was not written by
    // Tovo, so it is blocked. Removal leaves each blocked file alone and does not throw, not even
    // on the broken JSON.
    const std::vector<Case> cases = {
        {std::nullopt, ConfigState::absent(), HookRemoval::unchanged()},
        {source, ConfigState::current(), HookRemoval::deleteFile()},
        {moved, ConfigState::stale(), HookRemoval::deleteFile()},
        {foreign, notOurs, HookRemoval::unchanged()},
        {mixed, notOurs, HookRemoval::unchanged()},
        {R"({"version": 1, "hooks": {}})", notOurs, HookRemoval::unchanged()},
        {"{", notOurs, HookRemoval::unchanged()},
        {"", notOurs, HookRemoval::unchanged()},
    };
    for (const auto& [data, state, removal] : cases) {
        EXPECT_EQ(hookState(copilot, data, executable), state) << data.value_or("<none>");
        EXPECT_EQ(removeHooks(copilot, data), removal) << data.value_or("<none>");
    }
    EXPECT_EQ(installHooks(copilot, moved, executable), source);
    EXPECT_THROW(installHooks(copilot, foreign, executable), ConfigEditError);
}

TEST(HookFile, ConnectKeepsTheUsersSettingsAndLayout) {
    const std::string settings = R"x({
    "model": "opus",
    "hooks": {
        "Stop": [
            {
                "matcher": "",
                "hooks": [
                    {
                        "type": "command",
                        "command": "say \u0064one"
                    }
                ]
            }
        ]
    },
    "permissions": {
        "allow": [
            "Bash(ls:*)"
        ],
        "n": 1.50e3
    }
})x";
    const auto command = commandLiteral(AgentID::claudeCode);
    // Tovo's group in the file's own indentation of four spaces a level. It starts at twelve
    // spaces because it is an element of a list inside "hooks".
    const auto tovoGroup = "            {\n                \"hooks\": [\n                    {\n"
                           "                        \"type\": \"command\",\n"
                           "                        \"command\": " +
                           command +
                           ",\n                        \"timeout\": 5\n"
                           "                    }\n                ]\n            }";
    // "Stop" keeps its place, with Tovo's group after the user's, and the three events that were
    // missing follow behind it in their usual order.
    const std::string expected = R"x({
    "model": "opus",
    "hooks": {
        "Stop": [
            {
                "matcher": "",
                "hooks": [
                    {
                        "type": "command",
                        "command": "say \u0064one"
                    }
                ]
            },
)x" + tovoGroup + R"x(
        ],
        "UserPromptSubmit": [
)x" + tovoGroup + R"x(
        ],
        "StopFailure": [
)x" + tovoGroup + R"x(
        ],
        "SessionEnd": [
)x" + tovoGroup + R"x(
        ]
    },
    "permissions": {
        "allow": [
            "Bash(ls:*)"
        ],
        "n": 1.50e3
    }
})x";
    const auto connected = installHooks(claude(), settings, executable);
    EXPECT_EQ(connected, expected);
    EXPECT_EQ(hookState(claude(), connected, executable), ConfigState::current());
    // Connecting again must change nothing, otherwise each connect would add another group.
    EXPECT_EQ(installHooks(claude(), connected, executable), connected);
    // Going back to the exact bytes means that removal drops the three event lists it emptied but
    // keeps "Stop", where the user's group remains.
    EXPECT_EQ(bytesOf(removeHooks(claude(), connected)), settings);

    // Tabs stay tabs.
    const std::string tabbed = "{\n\t\"a\": 1\n}\n";
    const auto withTabs = installHooks(claude(), tabbed, executable);
    // The new member goes after the user's last one, and its levels are indented with tabs like
    // the rest.
    EXPECT_TRUE(withTabs.starts_with("{\n\t\"a\": 1,\n\t\"hooks\": {\n\t\t\"UserPromptSubmit\""));
    EXPECT_EQ(bytesOf(removeHooks(claude(), withTabs)), tabbed);
}

TEST(HookFile, States) {
    const auto current = installHooks(codex(), std::nullopt, executable);
    const auto moved = installHooks(codex(), std::nullopt, "/old/tovo");
    std::string missingEvent = current;
    // Replaces the 11 characters of "Interrupt", quotes included. Tovo's entry then stands under
    // an event it does not belong to, while Interrupt has none.
    missingEvent.replace(missingEvent.find("\"Interrupt\""), 11, "\"Other\"");
    const auto group = R"x({"hooks": [{"command": )x" + commandLiteral(AgentID::codex) + "}]}";
    // Each of Codex's four events has an entry, but "Stop" has it twice, which would run the hook
    // twice for one event.
    const auto twice = R"x({"hooks": {"UserPromptSubmit": [)x" + group + R"x(], "Stop": [)x" +
                       group + ", " + group + R"x(], "Interrupt": [)x" + group +
                       R"x(], "SessionEnd": [)x" + group + "]}}";
    // Written before with the 5 seconds that Codex cuts to 3 for these events, warning each run.
    std::string cutShort = current;
    for (auto at = cutShort.find("\"timeout\": 3"); at != std::string::npos;
         at = cutShort.find("\"timeout\": 3", at))
        cutShort.replace(at + 11, 1, "5");
    // If the layout of the timeout changed, nothing would be replaced and the row below would
    // silently test the current file.
    ASSERT_NE(cutShort, current);
    const auto foreignOnly = R"x({"hooks": {"Stop": [{"hooks": [{"command": "say x"}]}]}})x";
    struct Case {
        const char* name;
        std::optional<std::string> data;
        ConfigState state;
    };
    // Stale means that something of Tovo's is there but not as it would be written now. With only
    // foreign hooks, or no "hooks" at all, the state is absent. No file is absent too, whereas an
    // empty file is invalid JSON and blocks.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, ConfigState::absent()},
        {"current", current, ConfigState::current()},
        {"moved executable", moved, ConfigState::stale()},
        {"entry under another event", missingEvent, ConfigState::stale()},
        {"entry twice", twice, ConfigState::stale()},
        {"timeout the agent cuts short", cutShort, ConfigState::stale()},
        {"only foreign hooks", foreignOnly, ConfigState::absent()},
        {"no hooks member", R"x({"model": "x"})x", ConfigState::absent()},
        {"empty file", "", ConfigState::blocked("not valid JSON")},
        {"whitespace", " \n\t", ConfigState::blocked("not valid JSON")},
        {"array", "[]", ConfigState::blocked("not valid JSON")},
        {"broken", "{\"hooks\": {", ConfigState::blocked("not valid JSON")},
        {"hooks is an array", R"x({"hooks": []})x", ConfigState::blocked("hooks is not an object")},
        {"hooks is a string", R"x({"hooks": "x"})x",
         ConfigState::blocked("hooks is not an object")},
    };
    for (const auto& [name, data, state] : cases) {
        EXPECT_EQ(hookState(codex(), data, executable), state) << name;
    }
}

TEST(HookFile, ConnectRefusesBlockedFiles) {
    for (const std::string data : {"", "[1]", R"x({"hooks": []})x"}) {
        EXPECT_THROW(installHooks(claude(), data, executable), ConfigEditError) << data;
    }
    try {
        // Removal throws when the text cannot be parsed, since Tovo's entries might still be in
        // it. Valid JSON of another shape can hold none, so the calls further down report it as
        // unchanged.
        removeHooks(claude(), std::string("{\"hooks\":"));
        FAIL() << "removed from broken JSON";
    } catch (const ConfigEditError& error) {
        EXPECT_EQ(error.reason, "not valid JSON");
    }
    EXPECT_EQ(removeHooks(claude(), std::string(R"x({"hooks": []})x")), HookRemoval::unchanged());
    EXPECT_EQ(removeHooks(claude(), std::string("[1]")), HookRemoval::unchanged());
    EXPECT_EQ(removeHooks(claude(), std::nullopt), HookRemoval::unchanged());
}

TEST(HookFile, StaleEntriesAreReplacedAndAnyPathIsRemoved) {
    const auto old = installHooks(claude(), std::string("{\n  \"a\": 1\n}\n"), "/old/tovo");
    const auto replaced = installHooks(claude(), old, executable);
    EXPECT_EQ(hookState(claude(), replaced, executable), ConfigState::current());
    // The old entries must be replaced and not joined by new ones, or both programs would be run.
    EXPECT_EQ(replaced.find("/old/tovo"), std::string::npos);
    // Removal is not told the current path: it takes out entries of either path by the form of the
    // command.
    EXPECT_EQ(bytesOf(removeHooks(claude(), old)), "{\n  \"a\": 1\n}\n");
    EXPECT_EQ(bytesOf(removeHooks(claude(), replaced)), "{\n  \"a\": 1\n}\n");
}

TEST(HookFile, RemovalKeepsForeignCommandsAndMatchers) {
    const std::string shared = R"x({
  "hooks": {
    "Stop": [
      {
        "matcher": "x",
        "hooks": [
          {
            "command": "say bye"
          },
          {
            "type": "command",
            "command": )x" + commandLiteral(AgentID::codex) +
                               R"x(
          }
        ]
      }
    ]
  }
}
)x";
    // Only the handler goes. The group still has the user's command, so it stays with its matcher,
    // and so do the event and "hooks" around it.
    EXPECT_EQ(bytesOf(removeHooks(codex(), shared)), R"x({
  "hooks": {
    "Stop": [
      {
        "matcher": "x",
        "hooks": [
          {
            "command": "say bye"
          }
        ]
      }
    ]
  }
}
)x");
    // Only Tovo's entries: "hooks" goes, the rest stays.
    const std::string onlyTovo = "{\n  \"hooks\": {\n    \"stop\": [\n      {\n        "
                                 "\"command\": " +
                                 commandLiteral(AgentID::cursor) +
                                 "\n      }\n    ]\n  },\n  \"version\": 1\n}\n";
    // Emptying the list empties the event and then "hooks" itself, so each goes in turn; "version"
    // holds a value and stays.
    EXPECT_EQ(bytesOf(removeHooks(cursor(), onlyTovo)), "{\n  \"version\": 1\n}\n");
}

// An event that holds something other than a list is the user's: connecting would replace it,
// so the file is blocked and nothing is written. Other events' values are not Tovo's business.
TEST(HookFile, AnEventThatIsNoListBlocks) {
    struct Case {
        const AgentIntegration* integration;
        std::string file;
        ConfigState state;
    };
    // Only events that Tovo writes to are checked. A null counts as something other than a list,
    // and one such event blocks the whole file even if the others are fine. With a key written
    // twice the last member decides: {} after [] blocks, [] after {} does not.
    const std::vector<Case> cases = {
        {&cursor(), R"x({"hooks":{"stop":"say"}})x",
         ConfigState::blocked("hooks.stop is not an array")},
        {&claude(), R"x({"hooks":{"Stop":{"hooks":[{"type":"command","command":"say"}]}}})x",
         ConfigState::blocked("hooks.Stop is not an array")},
        {&codex(), R"x({"hooks":{"Stop":[],"SessionEnd":null}})x",
         ConfigState::blocked("hooks.SessionEnd is not an array")},
        // The last member of a key is the one the agent reads.
        {&claude(), R"x({"hooks":{"Stop":[],"Stop":{}}})x",
         ConfigState::blocked("hooks.Stop is not an array")},
        {&claude(), R"x({"hooks":{"Stop":{},"Stop":[]}})x", ConfigState::absent()},
        {&cursor(), R"x({"hooks":{"afterFileEdit":"mine"}})x", ConfigState::absent()},
    };
    for (const auto& [integration, file, state] : cases) {
        EXPECT_EQ(hookState(*integration, file, executable), state) << file;
        // Install has to refuse with an error, as it cannot do what was asked, while removal has
        // nothing to take out and only reports the file as unchanged.
        if (state.isBlocked()) {
            EXPECT_THROW(installHooks(*integration, file, executable), ConfigEditError) << file;
            EXPECT_EQ(removeHooks(*integration, file).kind, HookRemoval::Kind::unchanged);
        }
    }
}

// A key written twice keeps both members through connect and disconnect.
TEST(HookFile, DuplicateEventKeysKeepEachOthersEntries) {
    const std::string file = "{\n  \"hooks\": {\n    \"stop\": [\n      {\n        \"command\": "
                             "\"first\"\n      }\n    ],\n    \"stop\": [\n      {\n        "
                             "\"command\": \"second\"\n      }\n    ]\n  }\n}\n";
    const auto connected = installHooks(cursor(), file, executable);
    // An edit that looked the key up and wrote back a single member would lose one of the two
    // lists.
    EXPECT_NE(connected.find("\"second\""), std::string::npos);
    EXPECT_EQ(bytesOf(removeHooks(cursor(), connected)), file);

    const std::string twoHooks = "{\n  \"hooks\": {\n    \"stop\": [\n      {\n        "
                                 "\"command\": " +
                                 commandLiteral(AgentID::cursor) +
                                 "\n      }\n    ]\n  },\n  \"hooks\": {}\n}\n";
    // The first "hooks" held only Tovo's entry and goes once emptied. The second was empty before,
    // so it is the user's and stays.
    EXPECT_EQ(bytesOf(removeHooks(cursor(), twoHooks)), "{\n  \"hooks\": {}\n}\n");
}

// The agents' readers keep the last member of a key written twice: Tovo's entries count only
// there, and a connect puts them there.
TEST(HookFile, TovosEntriesGoWhereTheAgentReads) {
    const auto ownHooks =
        *JSONDocument::parse(installHooks(codex(), std::nullopt, executable)).root.value("hooks");
    // Two "hooks" members in one object: first the complete one with Tovo's entries, then an empty
    // one that shadows it.
    const auto shadowed =
        JSONDocument{JSONNode::object({{"hooks", ownHooks}, {"hooks", JSONNode::object()}}), "  "}
            .serialized();
    // The agent reads the empty second "hooks": to it, nothing of Tovo's is there.
    EXPECT_EQ(hookState(codex(), shadowed, executable), ConfigState::absent());
    const auto connected = installHooks(codex(), shadowed, executable);
    EXPECT_EQ(hookState(codex(), connected, executable), ConfigState::current());
    // The first "hooks", emptied of Tovo's entries, went; the one the agent reads has them.
    EXPECT_EQ(JSONDocument::parse(connected).root.members().size(), 1u) << connected;
    // With nothing left the file is rewritten as an empty object, not deleted: unlike the files of
    // Pi and Copilot it is not Tovo's own.
    EXPECT_EQ(bytesOf(removeHooks(codex(), connected)), "{}");

    // Tovo's entry under a "Stop" that a later "Stop" shadows does not count.
    const auto group = R"x({"hooks": [{"command": )x" + commandLiteral(AgentID::codex) + "}]}";
    const auto shadowedEvent = R"x({"hooks": {"UserPromptSubmit": [)x" + group +
                               R"x(], "Stop": [)x" + group +
                               R"x(], "Stop": [{"hooks": [{"command": "say"}]}], "Interrupt": [)x" +
                               group + R"x(], "SessionEnd": [)x" + group + "]}}";
    // Stale and not absent, because the other three events still have entries that the agent
    // reads.
    EXPECT_EQ(hookState(codex(), shadowedEvent, executable), ConfigState::stale());
    const auto repaired = installHooks(codex(), shadowedEvent, executable);
    EXPECT_EQ(hookState(codex(), repaired, executable), ConfigState::current());
    std::vector<JSONNode> stops;
    // Goes through all members, since a lookup by key gives one value and would hide a second
    // "Stop".
    for (const auto& member : JSONDocument::parse(repaired).root.value("hooks")->members()) {
        if (member.key == "Stop") stops.push_back(member.value);
    }
    // The first "Stop" held nothing but Tovo's entry, so it was emptied and removed; a single one
    // is left.
    ASSERT_EQ(stops.size(), 1u) << repaired;
    EXPECT_EQ(stops[0].elements().size(), 2u) << repaired;  // "say", then Tovo's
}

TEST(HookFile, PiExtensionFile) {
    // The extension starts Tovo once for each event and hands it the session and the event name as
    // JSON on standard input. It must never disturb Pi: without a session id it does nothing,
    // errors of the child and its input are swallowed, and a detached child that is no longer
    // referenced does not keep Pi from exiting.
    const std::string expected =
        R"x(// Written by Tovo, which rewrites it on connect and deletes it on disconnect
// @ts-nocheck

import { spawn } from "node:child_process";

const tovo = "/opt/tovo/bin/tovo";
const events = ["agent_start", "agent_end", "session_shutdown"];

function tell(event, ctx) {
  try {
    const session = ctx?.sessionManager?.getSessionId?.();
    if (typeof session !== "string" || session.length === 0) return;
    const child = spawn(tovo, ["__hook", "pi", "--pid", String(process.pid)], {
      detached: true,
      stdio: ["pipe", "ignore", "ignore"],
    });
    child.on("error", () => {});
    child.stdin.on("error", () => {});
    child.stdin.end(JSON.stringify({ session_id: session, hook_event_name: event }));
    child.unref();
  } catch {}
}

export default function (pi) {
  for (const event of events) {
    pi.on(event, (_event, ctx) => tell(event, ctx));
  }
}
)x";
    const auto source = extensionSource(pi(), executable);
    EXPECT_EQ(source, expected);
    EXPECT_EQ(std::count(source.begin(), source.end(), '\n'), 28);
    // The path becomes a JavaScript string literal, so its quotes and backslashes must be escaped;
    // otherwise such a path would break the script.
    EXPECT_NE(extensionSource(pi(), "/a \"b\"\\c").find(R"x(const tovo = "/a \"b\"\\c";)x"),
              std::string::npos);

    auto edited = source;
    // The text ends in two spaces, a brace, a line break, a brace and a line break, so the fifth
    // character from the end is a space before the inner brace. The first line stays intact.
    edited[source.size() - 5] = 'X';
    const std::string foreign = "export default function () {}\n";
    EXPECT_EQ(hookState(pi(), std::nullopt, executable), ConfigState::absent());
    EXPECT_EQ(hookState(pi(), source, executable), ConfigState::current());
    EXPECT_EQ(hookState(pi(), edited, executable), ConfigState::stale());
    // The first line alone marks a file as Tovo's, and it is exactly 77 characters long without
    // its line break. Cut there the file is still Tovo's, only stale; cut at 76 the last letter is
    // missing and the file is treated as foreign.
    EXPECT_EQ(hookState(pi(), source.substr(0, 77), executable), ConfigState::stale());
    EXPECT_EQ(hookState(pi(), foreign, executable), ConfigState::blocked("not written by Tovo"));
    EXPECT_EQ(hookState(pi(), source.substr(0, 76), executable),
              ConfigState::blocked("not written by Tovo"));

    // Changes made below the first line are overwritten on connect and deleted on disconnect, as
    // that line announces.
    EXPECT_EQ(installHooks(pi(), edited, executable), source);
    EXPECT_EQ(installHooks(pi(), std::nullopt, executable), source);
    // Without the first line the file is someone else's: connecting refuses to replace it, and
    // removal leaves it in place.
    EXPECT_THROW(installHooks(pi(), foreign, executable), ConfigEditError);
    EXPECT_EQ(removeHooks(pi(), edited), HookRemoval::deleteFile());
    EXPECT_EQ(removeHooks(pi(), foreign), HookRemoval::unchanged());
    EXPECT_EQ(removeHooks(pi(), std::nullopt), HookRemoval::unchanged());
}

}  // namespace
}  // namespace tovo
