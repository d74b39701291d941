/*
 * Feeds hook payloads to AgentIntegration::intent and compares the hold, release or ignore that
 * comes back with an expected HookIntent. Two tables drive parameterized suites: one ties an agent
 * and a payload to its result, the other lists payloads that each row of AgentIntegration::all()
 * must ignore. Single tests after them build inputs that need a size, a depth, a command-line
 * event name or a view into a larger buffer. The PrintTo overloads shape what googletest shows for
 * a value. The tables are constants built at start-up in order of definition, so the helpers and
 * constants they use stand above them.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/agents/AgentIntegration.h"

namespace tovo {

// googletest finds this overload by argument-dependent lookup, which searches tovo but not the
// unnamed namespace nested in it. Moved down among the other helpers, it would no longer be found
// and failures would show the value in googletest's fallback form.
inline void PrintTo(const HookIntent& intent, std::ostream* out) {
    // There is no default, so a compiler that checks enum switches can point here when a kind is
    // added. A kind without a case prints nothing.
    switch (intent.kind) {
    // PrintToString quotes and escapes the id, so spaces and control characters show in a failure:
    // the id "claude-code: a b " keeps its outer blanks visible inside the quotes.
    case HookIntent::Kind::hold:
        *out << "hold(" << testing::PrintToString(intent.id) << ")";
        return;
    case HookIntent::Kind::release:
        *out << "release(" << testing::PrintToString(intent.id) << ")";
        return;
    // An ignore is expected to carry no id and prints as plain "ignore". If one does carry an id,
    // say x, it prints as "ignore(x)", which shows why two ignores compare unequal.
    case HookIntent::Kind::ignore:
        *out << "ignore" << (intent.id.empty() ? "" : "(" + intent.id + ")");
        return;
    }
}

namespace {

// One row of the catalogue: what an agent sends and what must come of it.
struct IntentCase {
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters, digits and underscores. googletest rejects a duplicate or any other character when
    // it registers the tests.
    const char* name;
    AgentID agent;
    std::string payload;
    // Holds the whole id, agent prefix included, such as "cursor:c1".
    HookIntent expected;
};

// Without this, googletest would dump the raw bytes of the struct beside each parameterized test.
void PrintTo(const IntentCase& c, std::ostream* out) {
    *out << c.name;
}

// Shared by the tables and the command-line cases. It has to be defined before catalogueCases,
// whose rows copy it during start-up.
const HookIntent ignore = HookIntent::ignore();
// Takes the complete id, prefix and all. Expectations are spelled out rather than derived from the
// AgentID, so a changed prefix fails the tests.
HookIntent hold(const char* id) {
    return HookIntent::hold(id);
}
// A release has to name the same id as the hold it ends: session abc gives "claude-code:abc" for
// both the prompt and the stop.
HookIntent release(const char* id) {
    return HookIntent::release(id);
}

// A payload with this event name and these extra members (JSON text, without braces).
std::string payload(const std::string& event, const std::string& members) {
    return R"({"hook_event_name":")" + event + "\"" + (members.empty() ? "" : "," + members) + "}";
}

const std::vector<IntentCase> catalogueCases{
    // Claude Code: hold on UserPromptSubmit, release on Stop, StopFailure and SessionEnd.
    {"claude_prompt_holds", AgentID::claudeCode,
     R"({"session_id":"abc","transcript_path":"/t.jsonl","cwd":"/w","hook_event_name":"UserPromptSubmit","prompt":"go"})",
     hold("claude-code:abc")},
    {"claude_stop_releases", AgentID::claudeCode, payload("Stop", R"("session_id":"abc")"),
     release("claude-code:abc")},
    {"claude_api_error_releases", AgentID::claudeCode,
     payload("StopFailure", R"("session_id":"abc","error":"unknown")"), release("claude-code:abc")},
    {"claude_session_end_releases", AgentID::claudeCode,
     payload("SessionEnd", R"("session_id":"abc","reason":"exit")"), release("claude-code:abc")},
    {"claude_other_event_ignored", AgentID::claudeCode,
     payload("PreToolUse", R"("session_id":"abc")"), ignore},
    {"claude_interrupt_ignored", AgentID::claudeCode, payload("Interrupt", R"("session_id":"abc")"),
     ignore},
    {"claude_lower_case_stop_ignored", AgentID::claudeCode,
     payload("stop", R"("session_id":"abc")"), ignore},
    {"claude_cursor_event_ignored", AgentID::claudeCode,
     payload("beforeSubmitPrompt", R"("session_id":"abc")"), ignore},
    {"claude_event_with_space_ignored", AgentID::claudeCode,
     payload("Stop ", R"("session_id":"abc")"), ignore},
    {"claude_event_with_nul_ignored", AgentID::claudeCode,
     payload("Stop\\u0000", R"("session_id":"abc")"), ignore},
    {"claude_reads_no_conversation_id", AgentID::claudeCode,
     payload("UserPromptSubmit", R"("conversation_id":"c1")"), ignore},
    {"claude_session_not_trimmed", AgentID::claudeCode,
     payload("UserPromptSubmit", R"("session_id":" a b ")"), hold("claude-code: a b ")},
    {"claude_session_with_colon", AgentID::claudeCode, payload("Stop", R"("session_id":"a:b")"),
     release("claude-code:a:b")},
    {"claude_session_escapes_decoded", AgentID::claudeCode,
     payload("UserPromptSubmit", R"("session_id":"s\u00e9\ud83d\ude00\n\"")"),
     hold("claude-code:s\xC3\xA9\xF0\x9F\x98\x80\n\"")},
    {"claude_session_raw_utf8", AgentID::claudeCode,
     payload("UserPromptSubmit", "\"session_id\":\"Tövo-会话\""), hold("claude-code:Tövo-会话")},
    {"claude_whitespace_around_object", AgentID::claudeCode,
     " \n\t{ \"hook_event_name\" : \"Stop\" ,\r\n \"session_id\" : \"x\" }\n ",
     release("claude-code:x")},
    {"claude_utf8_byte_order_mark", AgentID::claudeCode,
     "\xEF\xBB\xBF" + payload("Stop", R"("session_id":"x")"), release("claude-code:x")},
    {"claude_nested_members_not_read", AgentID::claudeCode,
     R"({"tool":{"hook_event_name":"Stop","session_id":"inner"},"hook_event_name":"UserPromptSubmit","session_id":"outer"})",
     hold("claude-code:outer")},
    // A repeated key: the last one counts.
    {"claude_repeated_key_last_counts", AgentID::claudeCode,
     R"({"hook_event_name":"Stop","session_id":"a","hook_event_name":"UserPromptSubmit"})",
     hold("claude-code:a")},

    // Codex: also releases on Interrupt.
    {"codex_prompt_holds", AgentID::codex, payload("UserPromptSubmit", R"("session_id":"019a")"),
     hold("codex:019a")},
    {"codex_stop_releases", AgentID::codex, payload("Stop", R"("session_id":"019a")"),
     release("codex:019a")},
    {"codex_interrupt_releases", AgentID::codex, payload("Interrupt", R"("session_id":"019a")"),
     release("codex:019a")},
    {"codex_session_end_releases", AgentID::codex, payload("SessionEnd", R"("session_id":"019a")"),
     release("codex:019a")},
    {"codex_other_event_ignored", AgentID::codex, payload("PostToolUse", R"("session_id":"019a")"),
     ignore},
    {"codex_reads_no_conversation_id", AgentID::codex, payload("Stop", R"("conversation_id":"c1")"),
     ignore},

    // Cursor: its own event names, and conversation_id after session_id.
    {"cursor_prompt_holds", AgentID::cursor,
     payload("beforeSubmitPrompt", R"("session_id":"s1","conversation_id":"c1")"),
     hold("cursor:s1")},
    {"cursor_empty_session_uses_conversation", AgentID::cursor,
     payload("beforeSubmitPrompt", R"("session_id":"","conversation_id":"c1")"), hold("cursor:c1")},
    {"cursor_missing_session_uses_conversation", AgentID::cursor,
     payload("stop", R"("conversation_id":"c1","generation_id":"g1")"), release("cursor:c1")},
    {"cursor_number_session_uses_conversation", AgentID::cursor,
     payload("sessionEnd", R"("session_id":7,"conversation_id":"c1")"), release("cursor:c1")},
    {"cursor_null_session_uses_conversation", AgentID::cursor,
     payload("stop", R"("session_id":null,"conversation_id":"c1")"), release("cursor:c1")},
    {"cursor_both_absent_ignored", AgentID::cursor, payload("beforeSubmitPrompt", ""), ignore},
    {"cursor_both_empty_ignored", AgentID::cursor,
     payload("beforeSubmitPrompt", R"("session_id":"","conversation_id":"")"), ignore},
    {"cursor_both_wrong_typed_ignored", AgentID::cursor,
     payload("beforeSubmitPrompt", R"("session_id":[],"conversation_id":{"id":"c1"})"), ignore},
    // The first field that gives a session decides, even for an event in neither list.
    {"cursor_unknown_event_stops_at_first_field", AgentID::cursor,
     payload("afterFileEdit", R"("session_id":"s1","conversation_id":"c1")"), ignore},
    {"cursor_capital_stop_ignored", AgentID::cursor, payload("Stop", R"("session_id":"s1")"),
     ignore},
    {"cursor_claude_event_ignored", AgentID::cursor,
     payload("UserPromptSubmit", R"("session_id":"s1")"), ignore},

    // Pi.
    {"pi_agent_start_holds", AgentID::pi, payload("agent_start", R"("session_id":"p1")"),
     hold("pi:p1")},
    {"pi_agent_end_releases", AgentID::pi, payload("agent_end", R"("session_id":"p1")"),
     release("pi:p1")},
    {"pi_shutdown_releases", AgentID::pi, payload("session_shutdown", R"("session_id":"p1")"),
     release("pi:p1")},
    {"pi_other_event_ignored", AgentID::pi, payload("turn_start", R"("session_id":"p1")"), ignore},
    {"pi_reads_no_conversation_id", AgentID::pi, payload("agent_start", R"("conversation_id":"c")"),
     ignore},

    // Gemini CLI: BeforeAgent and AfterAgent frame a turn; model calls within it are no events.
    {"gemini_before_agent_holds", AgentID::gemini,
     R"({"session_id":"g1","transcript_path":"/t.json","cwd":"/w","hook_event_name":"BeforeAgent","timestamp":"2026-01-01T00:00:00Z","prompt":"go"})",
     hold("gemini:g1")},
    {"gemini_after_agent_releases", AgentID::gemini, payload("AfterAgent", R"("session_id":"g1")"),
     release("gemini:g1")},
    {"gemini_session_end_releases", AgentID::gemini, payload("SessionEnd", R"("session_id":"g1")"),
     release("gemini:g1")},
    {"gemini_before_model_ignored", AgentID::gemini, payload("BeforeModel", R"("session_id":"g1")"),
     ignore},
    {"gemini_claude_event_ignored", AgentID::gemini, payload("Stop", R"("session_id":"g1")"),
     ignore},

    // Qwen Code: Claude Code's events, each UserPromptSubmit the same hold.
    {"qwen_prompt_holds", AgentID::qwen, payload("UserPromptSubmit", R"("session_id":"q1")"),
     hold("qwen:q1")},
    {"qwen_stop_releases", AgentID::qwen, payload("Stop", R"("session_id":"q1")"),
     release("qwen:q1")},
    {"qwen_api_error_releases", AgentID::qwen,
     payload("StopFailure", R"("session_id":"q1","error":"server_error")"), release("qwen:q1")},
    {"qwen_session_end_releases", AgentID::qwen, payload("SessionEnd", R"("session_id":"q1")"),
     release("qwen:q1")},
    {"qwen_interrupt_ignored", AgentID::qwen, payload("Interrupt", R"("session_id":"q1")"), ignore},

    // opencode: the events that Tovo's plugin sends.
    {"opencode_busy_holds", AgentID::opencode, payload("session.busy", R"("session_id":"ses_1")"),
     hold("opencode:ses_1")},
    {"opencode_idle_releases", AgentID::opencode,
     payload("session.idle", R"("session_id":"ses_1")"), release("opencode:ses_1")},
    {"opencode_error_releases", AgentID::opencode,
     payload("session.error", R"("session_id":"ses_1")"), release("opencode:ses_1")},
    {"opencode_status_itself_ignored", AgentID::opencode,
     payload("session.status", R"("session_id":"ses_1")"), ignore},
    // Kilo Code runs the same plugin; its holds are its own.
    {"kilo_busy_holds", AgentID::kilo, payload("session.busy", R"("session_id":"ses_1")"),
     hold("kilo:ses_1")},
    {"kilo_idle_releases", AgentID::kilo, payload("session.idle", R"("session_id":"ses_1")"),
     release("kilo:ses_1")},
    {"kilo_error_releases", AgentID::kilo, payload("session.error", R"("session_id":"ses_1")"),
     release("kilo:ses_1")},
};

// Needs no set-up of its own; it gives the suite its name and access to the current row.
class HookIntentCatalogue : public testing::TestWithParam<IntentCase> {};

// Runs once per catalogue row, so a failing row is reported under its own name and leaves the
// others running.
TEST_P(HookIntentCatalogue, ReadsPayload) {
    const IntentCase& c = GetParam();
    // No event is passed, so the name has to come from hook_event_name in the payload. The payload
    // is printed on failure because the row itself prints just its name.
    EXPECT_EQ(AgentIntegration::named(c.agent).intent(c.payload), c.expected) << c.payload;
}

// Without the naming function the tests would be numbered by position, and inserting a row would
// rename those after it. With it the first is
// Agents/HookIntentCatalogue.ReadsPayload/claude_prompt_holds, which can be used in a filter.
INSTANTIATE_TEST_SUITE_P(Agents, HookIntentCatalogue, testing::ValuesIn(catalogueCases),
                         [](const testing::TestParamInfo<IntentCase>& tested) {
                             return std::string(tested.param.name);
                         });

// Payloads that every agent ignores, whatever the event.
struct IgnoredCase {
    // Follows the same naming rules as in IntentCase, as it also ends up in a test name.
    const char* name;
    std::string payload;
};

// Keeps long payloads, such as the one of 200000 brackets, out of the test listing.
void PrintTo(const IgnoredCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds balanced arrays, so nested(3) is "[[[]]]". The result is valid JSON at any depth from 1
// up, which leaves depth as the sole reason a parser could refuse it. A negative depth would turn
// into a huge size in the cast.
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Many rows keep a usable Stop and session "a" around a single fault, so a reader that tolerated
// the fault would return a release and fail the test. NUL bytes are appended as characters, or
// given with an explicit length of 8 for the UTF-16 row, since a std::string made from a plain
// literal stops at the first NUL. In the last row the outer object adds a level to the 600 arrays,
// giving 601 against the limit of 512.
const std::vector<IgnoredCase> ignoredCases{
    {"empty_input", ""},
    {"only_whitespace", " \n\t "},
    {"not_json", "hello"},
    {"null", "null"},
    {"true", "true"},
    {"number", "42"},
    {"string", R"("Stop")"},
    {"empty_array", "[]"},
    {"array_of_payload", R"([{"hook_event_name":"Stop","session_id":"a"}])"},
    {"empty_object", "{}"},
    {"no_event", R"({"session_id":"a"})"},
    {"event_null", R"({"hook_event_name":null,"session_id":"a"})"},
    {"event_number", R"({"hook_event_name":1,"session_id":"a"})"},
    {"event_array", R"({"hook_event_name":["Stop"],"session_id":"a"})"},
    {"event_object", R"({"hook_event_name":{"name":"Stop"},"session_id":"a"})"},
    {"event_bool", R"({"hook_event_name":true,"session_id":"a"})"},
    {"no_session", R"({"hook_event_name":"Stop"})"},
    {"session_empty", R"({"hook_event_name":"Stop","session_id":""})"},
    {"session_number", R"({"hook_event_name":"Stop","session_id":12})"},
    {"session_bool", R"({"hook_event_name":"Stop","session_id":false})"},
    {"session_null", R"({"hook_event_name":"Stop","session_id":null})"},
    {"session_array", R"({"hook_event_name":"Stop","session_id":["a"]})"},
    {"session_object", R"({"hook_event_name":"Stop","session_id":{"id":"a"}})"},
    {"key_case_differs", R"({"Hook_Event_Name":"Stop","Session_Id":"a"})"},
    {"truncated", R"({"hook_event_name":"Stop","session_id":"a")"},
    {"trailing_comma", R"({"hook_event_name":"Stop","session_id":"a",})"},
    {"trailing_garbage", R"({"hook_event_name":"Stop","session_id":"a"} x)"},
    {"two_objects", R"({"hook_event_name":"Stop","session_id":"a"}{})"},
    {"trailing_nul", std::string(R"({"hook_event_name":"Stop","session_id":"a"})") + '\0'},
    {"nul_then_garbage",
     std::string(R"({"hook_event_name":"Stop","session_id":"a"})") + '\0' + "garbage"},
    {"leading_nul", '\0' + std::string(R"({"hook_event_name":"Stop","session_id":"a"})")},
    {"comment", R"({"hook_event_name":"Stop", /* c */ "session_id":"a"})"},
    {"single_quotes", R"({'hook_event_name':'Stop','session_id':'a'})"},
    {"unquoted_keys", R"({hook_event_name:"Stop",session_id:"a"})"},
    {"invalid_utf8", "{\"hook_event_name\":\"Stop\",\"session_id\":\"a\xFF\"}"},
    {"overlong_utf8", "{\"hook_event_name\":\"Stop\",\"session_id\":\"\xC0\xAF\"}"},
    {"lone_surrogate", R"({"hook_event_name":"Stop","session_id":"\ud800"})"},
    {"bad_escape", R"({"hook_event_name":"Stop","session_id":"\x41"})"},
    {"raw_control_character", "{\"hook_event_name\":\"Stop\",\"session_id\":\"a\nb\"}"},
    {"nan", R"({"hook_event_name":"Stop","session_id":"a","n":NaN})"},
    {"utf16_payload", std::string("\xFF\xFE{\0\"\0}\0", 8)},
    {"deep_array", nested(100000)},
    {"deep_unclosed", std::string(100000, '{')},
    // Nesting past the reader's limit of 512 levels fails the parse like any other fault.
    {"member_nested_too_deep",
     R"({"hook_event_name":"Stop","session_id":"a","x":)" + nested(600) + "}"},
};

class HookIntentIgnored : public testing::TestWithParam<IgnoredCase> {};

// Here the agents are looped over inside one test, so a payload counts as one test however many
// agents there are.
TEST_P(HookIntentIgnored, ByEveryAgent) {
    // Takes the rows from the integration table itself, so an agent added there is covered without
    // a change here.
    for (const AgentIntegration& row : AgentIntegration::all()) {
        // EXPECT lets the loop go on after a mismatch, and the agent's raw value in the message
        // tells which row failed, as the test's name gives just the payload.
        EXPECT_EQ(row.intent(GetParam().payload), HookIntent::ignore()) << rawValue(row.id);
    }
}

// Gives names such as Payloads/HookIntentIgnored.ByEveryAgent/empty_input.
INSTANTIATE_TEST_SUITE_P(Payloads, HookIntentIgnored, testing::ValuesIn(ignoredCases),
                         [](const testing::TestParamInfo<IgnoredCase>& tested) {
                             return std::string(tested.param.name);
                         });

// The counterpart of member_nested_too_deep: 500 arrays inside the object make 501 levels, under
// the limit of 512. Both depths stay well away from 512, so the results don't hinge on whether the
// outer object counts as a level.
TEST(HookIntent, NestingWithinTheLimitIsRead) {
    const std::string input =
        R"({"hook_event_name":"Stop","session_id":"a","x":)" + nested(500) + "}";
    // The deep member has no part in the result, but the whole text must parse before the event
    // and session count.
    EXPECT_EQ(AgentIntegration::named(AgentID::claudeCode).intent(input),
              HookIntent::release("claude-code:a"));
}

TEST(HookIntent, LargePayloadIsRead) {
    // The prompt is 1 << 20, or 1048576, characters long and comes first, so the event and session
    // are found only by a reader that gets past all of it. A reader that cut its input short would
    // see broken JSON and ignore it.
    const std::string input = R"({"prompt":")" + std::string(1 << 20, 'x') +
                              R"(","hook_event_name":"UserPromptSubmit","session_id":"big"})";
    EXPECT_EQ(AgentIntegration::named(AgentID::codex).intent(input), HookIntent::hold("codex:big"));
}

TEST(HookIntent, OnePayloadReadByEachAgent) {
    // Claude Code's stop carries a session id that pi reads too, but only Claude Code and Codex
    // know the event.
    const std::string input = R"({"hook_event_name":"Stop","session_id":"s"})";
    // The two releases differ in their prefix alone, which keeps equal session ids of different
    // agents apart.
    EXPECT_EQ(AgentIntegration::named(AgentID::claudeCode).intent(input),
              HookIntent::release("claude-code:s"));
    EXPECT_EQ(AgentIntegration::named(AgentID::codex).intent(input),
              HookIntent::release("codex:s"));
    // Cursor spells its event "stop" and pi ends a turn with "agent_end", so a valid session id is
    // not enough for either.
    EXPECT_EQ(AgentIntegration::named(AgentID::cursor).intent(input), HookIntent::ignore());
    EXPECT_EQ(AgentIntegration::named(AgentID::pi).intent(input), HookIntent::ignore());
}

// Copilot CLI's payloads are camelCase and name no event: the hook's command line names it, and
// that name stands whatever the payload says.
TEST(HookIntent, EventNamedOnTheCommandLine) {
    // Adds the command-line event to what IntentCase holds. The rows run in one loop and need no
    // names.
    struct Case {
        AgentID agent;
        std::string payload;
        // Empty when the command line names no event. The view doesn't own its text; the rows
        // point it at string literals, which live as long as the program.
        std::optional<std::string_view> event;
        HookIntent expected;
    };
    // Names no event of its own, so the rows that use it get different results from the
    // command-line name alone.
    const std::string copilot =
        R"({"timestamp":1767225600000,"cwd":"/w","sessionId":"c-1","prompt":"go"})";
    // Copilot's session is read from sessionId, and the row with session_id is ignored. In the row
    // where the payload says agentStop and the command line userPromptSubmitted, the result is a
    // hold, so the command line wins. The last row shows the same for Claude Code: its payload
    // says UserPromptSubmit, yet Stop from the command line makes it a release.
    const std::vector<Case> cases{
        {AgentID::copilot, copilot, "userPromptSubmitted", hold("copilot:c-1")},
        {AgentID::copilot, copilot, "agentStop", release("copilot:c-1")},
        {AgentID::copilot, copilot, "errorOccurred", release("copilot:c-1")},
        {AgentID::copilot, copilot, "sessionEnd", release("copilot:c-1")},
        {AgentID::copilot, copilot, "preToolUse", ignore},
        {AgentID::copilot, copilot, std::nullopt, ignore},
        {AgentID::copilot, R"({"sessionId":""})", "agentStop", ignore},
        {AgentID::copilot, R"({"session_id":"c-1"})", "agentStop", ignore},
        {AgentID::copilot, "not json", "agentStop", ignore},
        {AgentID::copilot, R"({"hook_event_name":"agentStop","sessionId":"c-1"})",
         "userPromptSubmitted", hold("copilot:c-1")},
        {AgentID::claudeCode, payload("UserPromptSubmit", R"("session_id":"a")"), "Stop",
         release("claude-code:a")},
    };
    for (const auto& c : cases) {
        // The message adds the event, since several rows share one payload and would look alike
        // without it.
        EXPECT_EQ(AgentIntegration::named(c.agent).intent(c.payload, c.event), c.expected)
            << c.payload << " " << c.event.value_or("(none)");
    }
}

// The intent must depend on the view's length and not on what follows it in memory.
TEST(HookIntent, ReadsBytesNotTerminatedText) {
    const std::string buffer = R"({"hook_event_name":"Stop","session_id":"a"}trailing)";
    // The first closing brace is at index 42, so the view covers 43 bytes and leaves out
    // "trailing". Reading on past the end would meet text after the object, which is ignored as in
    // trailing_garbage, and the release below would fail. The view borrows from buffer, which
    // therefore has to outlive it. This local name hides the payload helper within the test.
    const std::string_view payload(buffer.data(), buffer.find('}') + 1);
    EXPECT_EQ(AgentIntegration::named(AgentID::claudeCode).intent(payload),
              HookIntent::release("claude-code:a"));
}

}  // namespace
}  // namespace tovo
