/*
 * Checks holds, which keep the model switched on for an agent until they are released or the
 * agent's process exits. The tests take holds through takeHold or a control request, let fake
 * processes exit or virtual time pass, and then look at the session, the remaining holds, the
 * process watches and the keep-awake launches. Most outcomes turn on who owns the session: the end
 * of the last hold switches off a session of the agents, but not one that belongs to the user or
 * to a schedule in its window.
 */
#include "ModelFixture.h"

namespace tovo::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

class ModelHolds : public ModelTest {
protected:
    static constexpr int32_t agentPid = 700;
    static constexpr int32_t otherPid = 701;

    // The pids are marked alive after launch because launch builds a new fake system, which would
    // lose anything set earlier. The returned reference lasts until the next launch, which
    // destroys the model.
    TovoModel& launchWithAgents(Date now, const Preferences& prefs = {}) {
        auto& model = launch(now, prefs);
        system->processes.setAlive(agentPid);
        system->processes.setAlive(otherPid);
        return model;
    }
    // Keeps the order of holds(), since one test compares two ids in sequence.
    std::vector<std::string> holdIds() const {
        std::vector<std::string> ids;
        for (const auto& hold : modelUnderTest->holds())
            ids.push_back(hold.id);
        return ids;
    }
};

TEST_F(ModelHolds, RefusesHoldsThatCannotBeTiedToARunningProcess) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    system->processes.setAlive(1);  // even where such a process exists
    system->processes.setAlive(0);
    // Being alive is not sufficient: 1 and 0 are refused although the fake has them running, with
    // the same message as 999, which was never marked alive.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "process 1 is not running"},
        {0, "process 0 is not running"},
        {-5, "process -5 is not running"},
        {999, "process 999 is not running"},
    };
    for (const auto& [pid, message] : cases) {
        EXPECT_EQ(model.takeHold("pi:1", "pi", pid), ControlError::invalid(message));
    }
    EXPECT_EQ(model.takeHold("", "pi", agentPid),
              ControlError::invalid("a hold needs an id and an agent"));
    EXPECT_EQ(model.takeHold("pi:1", "", agentPid),
              ControlError::invalid("a hold needs an id and an agent"));
    // A refusal leaves nothing behind: no hold, no session and no watch.
    EXPECT_TRUE(model.holds().empty());
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(system->processes.watchCount(), 0);
}

// A hold also needs a watch on its process, because the exit reported by that watch is what ends a
// hold that nobody releases. The refusal is not remembered: the same request succeeds once watches
// can be had.
TEST_F(ModelHolds, RefusesAHoldWhoseProcessCannotBeWatched) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    system->processes.refuseWatches(true);
    EXPECT_EQ(model.takeHold("pi:1", "pi", agentPid),
              ControlError::invalid("cannot watch process 700, so its hold could not end with it"));
    EXPECT_TRUE(model.holds().empty());
    EXPECT_FALSE(model.isEnabled());
    system->processes.refuseWatches(false);
    EXPECT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    EXPECT_EQ(holdIds(), std::vector<std::string>{"pi:1"});
}

TEST_F(ModelHolds, HoldsStayWithinWhatEveryReplyCarries) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    const std::string longestID(HoldTable::longestID, 'i');
    const std::string longestAgent(HoldTable::longestAgent, 'a');
    const std::string tooLong = "a hold id is at most 128 bytes and an agent name at most 32";
    // Both limits are inclusive. One character more is refused, while the loop below takes ids and
    // agent names of exactly the longest length.
    EXPECT_EQ(model.takeHold(longestID + "i", "pi", agentPid), ControlError::invalid(tooLong));
    EXPECT_EQ(model.takeHold("pi:1", longestAgent + "a", agentPid), ControlError::invalid(tooLong));
    for (std::size_t index = 0; index < HoldTable::mostHolds; ++index) {
        // The index goes in front and the result is cut to the limit, so 7 gives "7iii..." and 12
        // gives "12iii...", both at full length and distinct. An index at the end would be cut off
        // and make the ids equal.
        const std::string id = std::to_string(index) + longestID;
        ASSERT_EQ(model.takeHold(id.substr(0, HoldTable::longestID), longestAgent, agentPid),
                  std::nullopt);
    }
    EXPECT_EQ(model.takeHold("pi:more", "pi", agentPid),
              ControlError::invalid("too many holds: Tovo takes at most 50 at a time"));
    // Taking one already held again is no new hold.
    EXPECT_EQ(model.takeHold(("0" + longestID).substr(0, HoldTable::longestID), "pi", agentPid),
              std::nullopt);
    // Releasing one hold frees its place, so the id refused above now fits and the table is full
    // again.
    model.releaseHold(("7" + longestID).substr(0, HoldTable::longestID));
    EXPECT_EQ(model.takeHold("pi:more", "pi", agentPid), std::nullopt);
    EXPECT_EQ(model.holds().size(), HoldTable::mostHolds);
}

TEST_F(ModelHolds, AHoldSwitchesOnAndItsReleaseSwitchesOff) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    EXPECT_EQ(model.takeHold("claude-code:s1", "claude-code", agentPid), std::nullopt);
    EXPECT_TRUE(model.isEnabled());
    ASSERT_EQ(model.holds().size(), 1u);
    // The start time is exactly the launch time, since virtual time has not moved in between.
    EXPECT_EQ(model.holds()[0],
              (AgentHold{"claude-code:s1", "claude-code", agentPid, local(6, 10, 12, 0)}));
    EXPECT_EQ(system->processes.watchCount(agentPid), 1);

    model.releaseHold("claude-code:s1");
    EXPECT_FALSE(model.isEnabled());
    EXPECT_TRUE(model.holds().empty());
    EXPECT_EQ(system->processes.watchCount(), 0);
    model.releaseHold("claude-code:s1");  // releasing again is no error and changes nothing
    EXPECT_FALSE(model.isEnabled());
}

TEST_F(ModelHolds, RespondsWithTheHoldInTheStatus) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    // The request is carried out before its status is put together, so the reply already shows the
    // new hold and the session it started.
    const auto response = model.respond(ControlRequest::hold("codex:t", "codex", agentPid));
    ASSERT_TRUE(std::holds_alternative<ControlStatus>(response.result));
    const auto& status = std::get<ControlStatus>(response.result);
    EXPECT_TRUE(status.on);
    ASSERT_EQ(status.holds.size(), 1u);
    EXPECT_EQ(status.holds[0].id, "codex:t");
    EXPECT_EQ(status.holds[0].pid, agentPid);
}

TEST_F(ModelHolds, TheFirstHoldUnderAnIdStandsAndOnlyItsProcessIsWatched) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    ASSERT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    // Moves the clock so that a replaced hold would show: its start would read 12:01 instead of
    // 12:00.
    system->loop.advance(minutes(1));
    // Taking an id that is already held succeeds but changes nothing, even with another agent and
    // pid. Process 701 is therefore not watched, and its exit below does not end the hold, while
    // that of 700 does.
    EXPECT_EQ(model.takeHold("pi:1", "codex", otherPid), std::nullopt);
    ASSERT_EQ(model.holds().size(), 1u);
    EXPECT_EQ(model.holds()[0].pid, agentPid);
    EXPECT_EQ(model.holds()[0].since, local(6, 10, 12, 0));
    EXPECT_EQ(system->processes.watchCount(otherPid), 0);

    system->processes.exit(otherPid);
    EXPECT_EQ(model.holds().size(), 1u);
    system->processes.exit(agentPid);
    EXPECT_TRUE(model.holds().empty());
    EXPECT_FALSE(model.isEnabled());
}

TEST_F(ModelHolds, AProcessThatExitsBeforeItsWatchEndsTheHoldWithinTheRequest) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    // The process passes the check for running but is gone once the watch is placed, so the hold
    // ends inside the call that takes it. The request still gets a status, without the hold, and
    // no keep-awake child is launched.
    system->processes.exitWhenWatched(agentPid);
    const auto response = model.respond(ControlRequest::hold("pi:1", "pi", agentPid));
    ASSERT_TRUE(std::holds_alternative<ControlStatus>(response.result));
    EXPECT_TRUE(std::get<ControlStatus>(response.result).holds.empty());
    EXPECT_TRUE(model.holds().empty());
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(system->processes.watchCount(), 0);
    EXPECT_TRUE(system->keepAwake.launches().empty());
}

TEST_F(ModelHolds, ALateExitReportOfAReleasedHoldChangesNothing) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    ASSERT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    model.releaseHold("pi:1");
    // The same id now belongs to process 701. An exit matched by id alone, without regard to the
    // pid, would end this new hold when 700 goes.
    ASSERT_EQ(model.takeHold("pi:1", "pi", otherPid), std::nullopt);
    system->processes.exit(agentPid);
    EXPECT_EQ(holdIds(), std::vector<std::string>{"pi:1"});
    EXPECT_TRUE(model.isEnabled());
}

// Who owns the session decides what the end of the last hold does.
TEST_F(ModelHolds, TheLastHoldEndsOnlyASessionTheAgentsOwn) {
    // The two functions put the user's action before or after the hold is taken, which decides the
    // owner. A hold does not take over a session the user already has, but turnOn makes a running
    // session of the agents the user's.
    struct Case {
        const char* name;
        std::function<void(TovoModel&)> before;  // before the hold
        std::function<void(TovoModel&)> during;  // while it is held
        bool onAfterRelease;
    };
    const auto nothing = [](TovoModel&) {};
    const auto toggle = [](TovoModel& m) { m.toggle(); };
    const auto turnOn = [](TovoModel& m) { m.turnOn(); };
    const Case cases[] = {
        {"the agents' own session", nothing, nothing, false},
        {"switched on by the user before", toggle, nothing, true},
        {"taken over by turnOn while held", nothing, turnOn, true},
    };
    for (const auto& c : cases) {
        auto& model = launchWithAgents(local(6, 10, 12, 0));
        c.before(model);
        ASSERT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
        c.during(model);
        ASSERT_TRUE(model.isEnabled()) << c.name;
        system->processes.exit(agentPid);
        EXPECT_EQ(model.isEnabled(), c.onAfterRelease) << c.name;
        // A change of owner does not restart the child: one launch serves the whole case.
        EXPECT_EQ(system->keepAwake.launches().size(), 1u) << c.name;
    }
}

TEST_F(ModelHolds, TurningOffWhileHeldKeepsTheHoldsAndANewHoldTurnsOnAgain) {
    auto& model = launchWithAgents(local(6, 10, 12, 0));
    ASSERT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    model.turnOff();
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(holdIds(), std::vector<std::string>{"pi:1"});

    // Taking a held id again is no new hold, so it does not undo the user's switching off. The new
    // id further down does switch on, and the first hold is still there beside it.
    EXPECT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    EXPECT_FALSE(model.isEnabled());
    system->loop.advance(minutes(1));
    EXPECT_EQ(model.takeHold("codex:2", "codex", otherPid), std::nullopt);
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(holdIds(), (std::vector<std::string>{"pi:1", "codex:2"}));

    // turnOff can be repeated, whereas a second toggle would switch on again.
    model.turnOff();
    model.turnOff();  // while off: nothing
    EXPECT_FALSE(model.isEnabled());
}

TEST_F(ModelHolds, AWindowEndWithHoldsHandsTheSessionToTheAgents) {
    auto& model = launchWithAgents(local(6, 10, 16, 0), officeHours());
    ASSERT_TRUE(model.isEnabled());
    ASSERT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    // Passes the 17:00 end. The hold keeps the session going on the same child, and it now belongs
    // to the agents, so the release ends it although the schedule had started it.
    system->loop.advanceTo(local(6, 10, 18, 0));
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(system->keepAwake.launches().size(), 1u);

    model.releaseHold("pi:1");
    EXPECT_FALSE(model.isEnabled());
}

TEST_F(ModelHolds, ReleasingInsideTheWindowLeavesTheScheduleItsSession) {
    // At 08:00 the window has not begun, so the hold starts a session of the agents. The window
    // start at 09:00 then makes it the schedule's, which is why the release at 10:00 leaves it on.
    auto& model = launchWithAgents(local(6, 10, 8, 0), officeHours());
    ASSERT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    system->loop.advanceTo(local(6, 10, 10, 0));
    model.releaseHold("pi:1");
    EXPECT_TRUE(model.isEnabled());
    // The session is the schedule's now, and the window end ends it.
    system->loop.advanceTo(local(6, 10, 17, 0));
    EXPECT_FALSE(model.isEnabled());
}

TEST_F(ModelHolds, ReleasingInsideTheWindowAfterTheUserSwitchedOffEndsTheSession) {
    auto& model = launchWithAgents(local(6, 10, 10, 0), officeHours());
    model.toggle();  // off by hand, for today
    ASSERT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    ASSERT_TRUE(model.isEnabled());
    // 10:00 is inside the window, yet the schedule does not take the session back, because the
    // user switched it off for the day. Only the hold had kept it on.
    model.releaseHold("pi:1");
    EXPECT_FALSE(model.isEnabled());
}

TEST_F(ModelHolds, ChangingTheScheduleOverTheControlChannel) {
    auto& model = launchWithAgents(local(6, 10, 10, 0));
    const auto before = model.prefs();
    // 600 to 540 means 10:00 to 09:00. The change is refused as a whole, leaving both the
    // preferences in memory and those in the store as they were.
    ScheduleChange backwards;
    backwards.startMinutes = 600;
    backwards.endMinutes = 540;
    EXPECT_EQ(model.changeSchedule(backwards),
              ControlError::invalid("the window has to start before it ends, within one day"));
    EXPECT_EQ(model.prefs(), before);
    EXPECT_EQ(storedJSON()["prefs"]["startMinutes"], 540);

    // Fields left unset keep their present value, so the end stays at 17:00. 570 minutes is 9 * 60
    // + 30, which the status gives as "09:30". The change takes effect at once, is stored, and
    // starts the session within the same call.
    ScheduleChange halfPastNine;
    halfPastNine.enabled = true;
    halfPastNine.startMinutes = 570;
    EXPECT_EQ(model.changeSchedule(halfPastNine), std::nullopt);
    EXPECT_TRUE(model.isEnabled());  // 10:00 on a Wednesday is inside 09:30 to 17:00
    EXPECT_EQ(storedJSON()["prefs"]["startMinutes"], 570);
    const auto status = model.controlStatus();
    EXPECT_EQ(status.schedule.start, "09:30");
    EXPECT_TRUE(status.on);
}

}  // namespace
}  // namespace tovo::test
