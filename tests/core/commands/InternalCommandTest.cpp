/*
 * Checks how a command line is sorted into a hook call, an MCP call or an ordinary application
 * start. Each case is parsed and the result flattened by described into one string, so a single
 * comparison covers the kind of command and its optional parts.
 */
#include "core/commands/InternalCommand.h"

#include <gtest/gtest.h>

namespace tovo {
namespace {

// Absent parts appear as "none", except the event, which is left out altogether. This lets the
// cases without an event stay short.
std::string described(const std::optional<InternalCommand>& command) {
    if (!command) return "application";
    if (std::holds_alternative<InternalCommand::MCP>(command->value)) return "mcp";
    // std::get throws if the value holds another alternative, so a new kind of command needs its
    // own branch before this line.
    const auto& hook = std::get<InternalCommand::Hook>(command->value);
    return "hook agent " + (hook.agent ? std::string(rawValue(*hook.agent)) : std::string("none")) +
           " pid " + (hook.pid ? std::to_string(*hook.pid) : std::string("none")) +
           (hook.event ? " event " + *hook.event : std::string());
}

TEST(InternalCommand, ParsesTheVerbAgentAndPid) {
    struct Case {
        std::vector<std::string> arguments;  // after the program path
        std::string command;
    };
    // The verb counts only as the first argument and in exact case, and the agent only directly
    // after it: in "--pid 4242 codex" the agent is none but the pid is still read. A pid must be a
    // whole number from 2 to 2147483647, with one leading plus allowed. The first --pid decides
    // even when it is malformed, so "x" followed by 400 gives none. Bad input drops just the part
    // concerned; the command remains a hook.
    const std::vector<Case> cases = {
        {{}, "application"},
        {{"--help"}, "application"},
        {{"__HOOK"}, "application"},
        {{"hook"}, "application"},
        {{"x", "__hook", "codex"}, "application"},
        {{"__mcp"}, "mcp"},
        {{"__mcp", "extra", "words"}, "mcp"},
        {{"__hook"}, "hook agent none pid none"},
        {{"__hook", "codex", "--pid", "4242"}, "hook agent codex pid 4242"},
        {{"__hook", "claude-code"}, "hook agent claude-code pid none"},
        {{"__hook", "Claude-Code", "--pid", "77"}, "hook agent none pid 77"},
        {{"__hook", "codex", "--pid", "1"}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid", "0"}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid", "-5"}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid", "12abc"}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid", "99999999999"}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid", " 42"}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid", ""}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid", "+-42"}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid"}, "hook agent codex pid none"},
        {{"__hook", "codex", "--pid", "+42"}, "hook agent codex pid 42"},
        {{"__hook", "codex", "--pid", "2147483647"}, "hook agent codex pid 2147483647"},
        {{"__hook", "codex", "--pid", "2147483648"}, "hook agent codex pid none"},
        {{"__hook", "--pid", "4242", "codex"}, "hook agent none pid 4242"},
        {{"__hook", "pi", "--pid", "300", "--pid", "400"}, "hook agent pi pid 300"},
        {{"__hook", "pi", "--pid", "x", "--pid", "400"}, "hook agent pi pid none"},
        {{"__hook", "cursor", "extra", "--pid", "9"}, "hook agent cursor pid 9"},
        // Copilot CLI's hooks name their event, which its payloads do not.
        {{"__hook", "copilot", "--event", "agentStop", "--pid", "9"},
         "hook agent copilot pid 9 event agentStop"},
        {{"__hook", "copilot", "--pid", "9", "--event", "sessionEnd"},
         "hook agent copilot pid 9 event sessionEnd"},
        {{"__hook", "copilot", "--event"}, "hook agent copilot pid none"},
        {{"__hook", "copilot", "--event", "a", "--event", "b"},
         "hook agent copilot pid none event a"},
    };
    for (const auto& [arguments, command] : cases) {
        // The parser expects the program path in front, so the verb is the second element of the
        // line.
        std::vector<std::string> line{"/usr/bin/tovo"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(described(InternalCommand::parse(line)), command)
            << ::testing::PrintToString(arguments);
    }
    // A line without even a program path must be handled too, and counts as an ordinary start.
    EXPECT_EQ(described(InternalCommand::parse({})), "application");
}

}  // namespace
}  // namespace tovo
