/*
 * Checks the sentences written from a control status: the list of holders, the tool tip, the
 * summary and the cause of a keep-awake failure. Helpers turn plain agent names into holds and a
 * status, so each test states only what matters to it. The holder cases fix how names are looked
 * up, merged and joined; the later tests show that list inside whole sentences.
 */
#include "core/design/StatusText.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovo {
namespace {

// Makes one hold for each agent, in the given order. The running number keeps repeated agents
// apart: two of "codex" become "codex:0" and "codex:1", so merging them in the text has to go by
// name and not by identifier.
std::vector<ControlStatus::Hold> holdsBy(const std::vector<std::string>& agents) {
    std::vector<ControlStatus::Hold> holds;
    int n = 0;
    for (const std::string& agent : agents) {
        holds.push_back(ControlStatus::Hold{agent + ":" + std::to_string(n), agent, 100 + n,
                                            dateFromSecondsSince1970(n)});
        ++n;
    }
    return holds;
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores. An absent text means that nobody holds, which differs from an empty one.
struct HoldersCase {
    const char* name;
    std::vector<std::string> agents;
    std::optional<std::string> text;
};

void PrintTo(const HoldersCase& c, std::ostream* out) {
    *out << c.name;
}

// Each agent is first turned into its display name, or kept as given if unknown. Repeats are then
// dropped in favour of the first place, and the rest are joined with commas and a final "and". So
// codex, claude-code, codex, pi, claude-code leaves Codex, Claude Code, Pi and reads "Codex,
// Claude Code and Pi".
const std::vector<HoldersCase> holdersCases{
    {"none", {}, std::nullopt},
    {"pi", {"pi"}, "Pi"},
    {"claude_code", {"claude-code"}, "Claude Code"},
    {"unknown_agent", {"aider"}, "aider"},
    {"capitalised_raw_value_is_unknown", {"Claude-Code"}, "Claude-Code"},
    {"two", {"claude-code", "codex"}, "Claude Code and Codex"},
    {"three", {"claude-code", "codex", "cursor"}, "Claude Code, Codex and Cursor"},
    {"four", {"claude-code", "codex", "cursor", "pi"}, "Claude Code, Codex, Cursor and Pi"},
    {"in_given_order", {"pi", "cursor"}, "Pi and Cursor"},
    {"same_agent_twice", {"codex", "codex"}, "Codex"},
    {"repeats_kept_at_first_place",
     {"claude-code", "claude-code", "codex"},
     "Claude Code and Codex"},
    {"repeat_after_another",
     {"codex", "claude-code", "codex", "pi", "claude-code"},
     "Codex, Claude Code and Pi"},
    {"known_and_unknown", {"aider", "pi", "aider", "my agent"}, "aider, Pi and my agent"},
    // Names are compared after the catalogue lookup, by exact text.
    {"display_name_sent_as_text", {"claude-code", "Claude Code"}, "Claude Code"},
    // An agent holding through its hooks and its MCP client is named once.
    {"hook_and_mcp_client", {"codex", "codex-mcp-client"}, "Codex"},
    {"mcp_clients",
     {"cursor-vscode", "claude-code", "codex-mcp-client"},
     "Cursor, Claude Code and Codex"},
    {"names_differ_in_case", {"Pi", "pi"}, "Pi"},
    {"unknown_texts_differ_in_case", {"Aider", "aider"}, "Aider and aider"},
    {"unicode_agent", {"zoë 🚀", "codex"}, "zoë 🚀 and Codex"},
    // The model refuses holds without an agent; an empty text is still one name here.
    {"empty_agent_text", {""}, ""},
    {"empty_and_known", {"", "pi"}, " and Pi"},
};

class Holders : public testing::TestWithParam<HoldersCase> {};

TEST_P(Holders, NamesTheAgentsHolding) {
    EXPECT_EQ(StatusText::holders(holdsBy(GetParam().agents)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, Holders, testing::ValuesIn(holdersCases),
                         [](const testing::TestParamInfo<HoldersCase>& tested) {
                             return std::string(tested.param.name);
                         });

// Sets only these three fields; a test that needs an end or a failure adds it to the result.
ControlStatus statusOf(bool on, bool pausedForBattery,
                       const std::vector<std::string>& holdingAgents) {
    ControlStatus status;
    status.on = on;
    status.pausedForBattery = pausedForBattery;
    status.holds = holdsBy(holdingAgents);
    return status;
}

TEST(StatusText, ToolTipNamesTheHoldersWhileOn) {
    EXPECT_EQ(StatusText::toolTip(statusOf(true, false, {"codex", "pi"})),
              "Tovo is on for Codex and Pi");
    EXPECT_EQ(StatusText::toolTip(statusOf(true, false, {})), "Tovo is on");
    // The holds are still in the status here, but the tool tip leaves them out while the switch is
    // off.
    EXPECT_EQ(StatusText::toolTip(statusOf(false, false, {"codex", "pi"})), "Tovo is off");
}

// The tray's tool tip names a switch's end, and says so when the machine cannot be held.
TEST(StatusText, ToolTipNamesTheEndAndTheFailure) {
    const char* zone = std::getenv("TZ");
    // Copied before TZ is changed, because setenv may invalidate the text that getenv returned.
    // Afterwards the pointer is only compared with null, to tell an unset variable from an empty
    // one.
    const std::string savedZone = zone ? zone : "";
    ::setenv("TZ", "UTC", 1);
    // Cuts the current time to the whole minute and adds an hour, so 10:07:42 gives 11:07:00. The
    // end is always less than a day ahead, and its text therefore needs no weekday.
    const std::time_t inAnHour = std::time(nullptr) / 60 * 60 + 3600;
    std::tm utc{};
    ::gmtime_r(&inAnHour, &utc);
    // Five characters for the time and one for the terminating null.
    char clock[6];
    std::strftime(clock, sizeof clock, "%H:%M", &utc);

    ControlStatus status = statusOf(true, false, {"codex"});
    status.until = dateFromSecondsSince1970(static_cast<double>(inAnHour));
    EXPECT_EQ(StatusText::toolTip(status), std::string("Tovo is on for Codex until ") + clock);
    // A failure replaces both the holders and the end, although the status still has them, and the
    // sentence adds its own full stop after the failure text.
    status.keepAwakeFailure = "systemd-inhibit: Failed to connect to bus";
    EXPECT_EQ(StatusText::toolTip(status),
              "Tovo is on, but cannot keep this computer awake: systemd-inhibit: Failed to "
              "connect to bus.");

    // The time zone belongs to the whole process, so it is put back for the tests that follow.
    if (zone)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
}

TEST(StatusText, KeepAwakeCauseSaysWhyInTheUsersWords) {
    struct Case {
        const char* failure;
        const char* cause;
    };
    // The wording depends on more than one phrase. "No such file or directory" ends both the first
    // and the fifth failure, but the failed bus connection in the first has to win over a missing
    // program. "Failed to inhibit" likewise leads to two causes, depending on what follows it.
    // Unrecognised and empty texts get the general sentence.
    const Case cases[] = {
        {"systemd-inhibit: Failed to connect to bus: No such file or directory",
         "Tovo cannot reach the system's power manager (logind)."},
        {"systemd-inhibit: Failed to inhibit: Could not activate remote peer.",
         "Tovo cannot reach the system's power manager (logind)."},
        {"systemd-inhibit: Failed to inhibit: Access denied",
         "The system's power manager (logind) refused to hold it awake."},
        {"systemd-inhibit: Failed to inhibit: Interactive authentication required.",
         "The system's power manager (logind) refused to hold it awake."},
        {"systemd-inhibit: No such file or directory",
         "systemd-inhibit, which asks the system to stay awake, is not installed."},
        {"systemd-inhibit was killed by signal 9 (Killed)",
         "The helper that holds it awake was stopped."},
        {"systemd-inhibit exited with status 1", "The helper that holds it awake stopped."},
        {"", "The helper that holds it awake stopped."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusText::keepAwakeCause(c.failure), c.cause) << c.failure;
}

// The summary still names the holders during a battery pause, each fact in a sentence of its own.
TEST(StatusText, SummaryTellsThePauseAndTheHolders) {
    EXPECT_EQ(StatusText::summary(statusOf(true, true, {"claude-code", "aider"})),
              "Tovo is on. Paused for low battery. Held by Claude Code and aider.");
}

}  // namespace
}  // namespace tovo
