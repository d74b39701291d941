// What the panel reads of a real model on fake ports.
#include "core/design/PanelState.h"

#include "core/model/ModelFixture.h"

namespace tovo::test {
namespace {

// Adds nothing to the model fixture; it gives these tests a suite name of their own.
class PanelStateOfModel : public ModelTest {};

// An empty result from turnOnUntil means that the switch was accepted. The end is on the same day,
// so its text is the bare clock time, and turning off must leave no end behind for a later state
// to show.
TEST_F(PanelStateOfModel, NamesTheSwitchEndAndForgetsItWhenTurnedOff) {
    launch(local(6, 10, 12, 0));
    ASSERT_EQ(modelUnderTest->turnOnUntil(local(6, 10, 18, 0)), std::nullopt);
    const PanelState on = PanelState::of(*modelUnderTest, system->loop.now(), berlin());
    EXPECT_TRUE(on.isEnabled);
    EXPECT_EQ(on.until, "until 18:00");

    modelUnderTest->turnOff();
    EXPECT_EQ(PanelState::of(*modelUnderTest, system->loop.now(), berlin()).until, std::nullopt);
}

// The virtual clock moves 90 seconds between the two toggles. As this is the only session after
// launch, its length and the all-time total must both be 90.
TEST_F(PanelStateOfModel, CarriesTheLastSessionAndTheTotalAfterTurningOff) {
    launch(local(6, 10, 12, 0));
    modelUnderTest->toggle();
    system->loop.advance(std::chrono::seconds(90));
    modelUnderTest->toggle();
    const PanelState off = PanelState::of(*modelUnderTest, system->loop.now(), berlin());
    EXPECT_FALSE(off.isEnabled);
    EXPECT_DOUBLE_EQ(off.lastSessionDuration, 90);
    EXPECT_DOUBLE_EQ(off.allTimeTotal, 90);
}

// What the panel writes from a state: the status line, the stopwatch, the notices, and the
// holders, whom a pause for the battery hides from every view.
TEST(PanelStateTexts, FollowTheSwitchThePauseAndTheKeepAwakeFailure) {
    // Serves both as the failure put into a state and as the detail expected back, so the text has
    // to pass through unchanged.
    const std::string refused = "Failed to inhibit: Access denied";
    struct Case {
        const char* name;
        PanelState state;
        const char* statusLine;
        const char* sessionTime;
        bool pulseNotice;
        bool fails;
        std::optional<std::string> holders;
    };
    // Several conditions can hold at once, and the cases fix which one wins: off comes first, then
    // the battery pause, then a keep-awake failure, then a missing pulse. The stopwatch shows the
    // last session while off, so 90 seconds give 0:01:30 despite 5 elapsed, and the running
    // session while on. Fields not named keep their defaults; the plain "on" case expects no
    // notice, so a pulse channel counts as present unless a state says otherwise.
    const Case cases[] = {
        {"never used", PanelState{}, "Turn on to start tracking", "0:00:00", false, false, {}},
        {"off after a session",
         PanelState{.sessionElapsed = 5, .lastSessionDuration = 90, .allTimeTotal = 90},
         "Last session",
         "0:01:30",
         false,
         false,
         {}},
        {"on",
         PanelState{.isEnabled = true, .sessionElapsed = 61, .lastSessionDuration = 90},
         "Current session",
         "0:01:01",
         false,
         false,
         {}},
        {"on until a time",
         PanelState{.isEnabled = true, .holders = "Codex", .until = "until 18:00"},
         "Current session · until 18:00", "0:00:00", false, false, "Codex"},
        {"on without a pulse",
         PanelState{.isEnabled = true, .pulseHasChannel = false},
         "No activity pulse",
         "0:00:00",
         true,
         false,
         {}},
        {"keep-awake failing",
         PanelState{.isEnabled = true, .pulseHasChannel = false, .keepAwakeFailure = refused},
         "On · trying again",
         "0:00:00",
         false,
         true,
         {}},
        {"off with a stale failure",
         PanelState{.keepAwakeFailure = refused},
         "Turn on to start tracking",
         "0:00:00",
         false,
         false,
         {}},
        {"paused for the battery",
         PanelState{.isEnabled = true,
                    .pausedForBattery = true,
                    .pulseHasChannel = false,
                    .holders = "Claude Code and Codex",
                    .until = "until 18:00",
                    .keepAwakeFailure = refused},
         "Paused · low battery",
         "0:00:00",
         false,
         false,
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.statusLine(), c.statusLine) << c.name;
        EXPECT_EQ(c.state.sessionTime(), c.sessionTime) << c.name;
        EXPECT_EQ(c.state.showsPulseNotice(), c.pulseNotice) << c.name;
        EXPECT_EQ(c.state.keepAwakeFails(), c.fails) << c.name;
        // Only the presence of a cause is checked here, not its wording: it must be empty exactly
        // when no failure is to be shown, as with the stale one after turning off.
        EXPECT_EQ(c.state.keepAwakeCause().empty(), !c.fails) << c.name;
        EXPECT_EQ(c.state.keepAwakeDetail(), c.fails ? refused : "") << c.name;
        // The paused case has holders in its state but expects none shown, while "on until a time"
        // passes its holder through.
        EXPECT_EQ(c.state.shownHolders(), c.holders) << c.name;
    }
}

}  // namespace
}  // namespace tovo::test
