/*
 * Runs the model's schedule against a fake system with virtual time, and checks when a window
 * starts or ends a session. A test launches the model at a chosen Berlin time, then either
 * advances the loop, which fires due timers, or sets the clock, sleeps or changes the zone, which
 * makes the model evaluate the window without a timer. The outcome is read from isEnabled(), from
 * the recorded keep-awake launches, and from boundary(), the wall-clock timer for the next
 * evaluation.
 */
#include "ModelFixture.h"

namespace tovo::test {
namespace {

using Kind = VirtualLoop::PendingTimer::Kind;

class ModelSchedule : public ModelTest {};

// The loop is never advanced here, so the session, its first pulse and the 17:00 boundary all have
// to come from the model's creation.
TEST_F(ModelSchedule, LaunchInsideTheWindowStartsASessionDuringCreation) {
    auto& model = launch(local(6, 10, 10, 0), officeHours());

    EXPECT_TRUE(model.isEnabled());
    // Fatal if it fails, because the next line indexes the first launch.
    ASSERT_EQ(system->keepAwake.launches().size(), 1u);
    EXPECT_EQ(system->keepAwake.launches()[0].applicationPid, FakeSystem::applicationPid);
    EXPECT_EQ(system->pulse.posts(), 1);
    EXPECT_TRUE(pulseArmed());
    EXPECT_EQ(boundary(), local(6, 10, 17, 0));
}

TEST_F(ModelSchedule, CoverageAtCreationFollowsTheWindowAndTheWeekdays) {
    struct Case {
        Date now;
        bool on;
    };
    const Case cases[] = {
        {local(6, 10, 8, 59, 59), false}, {local(6, 10, 9, 0), true},
        {local(6, 10, 16, 59, 59), true}, {local(6, 10, 17, 0), false},  // the end is exclusive
        {local(6, 13, 10, 0), false},                                    // a Saturday
    };
    // Each case launches a model anew, so the result comes from the evaluation at creation and not
    // from a timer.
    for (const auto& c : cases) {
        auto& model = launch(c.now, officeHours());
        EXPECT_EQ(model.isEnabled(), c.on) << secondsSince1970(c.now);
    }
}

TEST_F(ModelSchedule, SwitchingOffInsideTheWindowHoldsForThatDayOnly) {
    auto& model = launch(local(6, 10, 10, 0), officeHours());
    model.toggle();
    ASSERT_FALSE(model.isEnabled());

    // No boundary lies between 10:00 and 16:00, so the advance alone evaluates nothing. The clock
    // change that follows does, and it must respect the switch-off although 16:30 is inside the
    // window.
    system->loop.advanceTo(local(6, 10, 16, 0));
    system->setClock(local(6, 10, 16, 30));  // an evaluation inside the window
    EXPECT_FALSE(model.isEnabled());
    system->loop.advanceTo(local(6, 11, 8, 59));
    EXPECT_FALSE(model.isEnabled());
    system->loop.advanceTo(local(6, 11, 9, 0));
    EXPECT_TRUE(model.isEnabled());
    // One launch at creation and one at 09:00 on the 11th. A third would mean that the session had
    // come back on the first day.
    EXPECT_EQ(system->keepAwake.launches().size(), 2u);
}

// At 09:00 the schedule finds a session already running and launches no second process. At 17:00
// it ends that session all the same, although the user started it by hand.
TEST_F(ModelSchedule, SwitchingOnBeforeTheWindowIsEndedByTheWindowEnd) {
    auto& model = launch(local(6, 10, 8, 0), officeHours());
    model.toggle();
    system->loop.advanceTo(local(6, 10, 9, 0));
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(system->keepAwake.launches().size(), 1u);

    system->loop.advanceTo(local(6, 10, 17, 0));
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(system->keepAwake.running(), 0);
}

TEST_F(ModelSchedule, EditingTheWindowAwayFromNowEndsTheSession) {
    auto& model = launch(local(6, 10, 10, 0), officeHours());
    // 660 minutes is 11:00, so 10:00 now lies before the window. setPrefs() saves, evaluates and
    // moves the boundary from 17:00 to 11:00 before it returns.
    model.setPrefs(officeHours(660, 1020));
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(storedJSON()["prefs"]["startMinutes"], 660);
    EXPECT_EQ(boundary(), local(6, 10, 11, 0));
}

TEST_F(ModelSchedule, DisablingTheScheduleLeavesTheSessionRunningWithoutABoundary) {
    auto& model = launch(local(6, 10, 10, 0), officeHours());
    auto prefs = model.prefs();
    prefs.scheduleEnabled = false;
    model.setPrefs(prefs);
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(boundary(), std::nullopt);

    system->loop.advanceTo(local(6, 10, 18, 0));
    EXPECT_TRUE(model.isEnabled());
    // Enabled again after the window: the coverage seen at 10:00 was forgotten, so this is
    // no window end.
    model.setPrefs(officeHours());
    EXPECT_TRUE(model.isEnabled());
}

TEST_F(ModelSchedule, AnEqualPreferencesValueSavesAndEvaluatesNothing) {
    auto& model = launch(local(6, 10, 8, 0), officeHours());
    // With the file gone, any save shows as a file that has come back.
    std::filesystem::remove(storePath);
    const auto pendingBefore = pendingTimers();
    int notices = 0;
    auto subscription = model.subscribe([&](ModelProperty) { ++notices; });

    auto same = officeHours();
    // The same weekdays in reverse order: the comparison of preferences must not depend on the
    // order in which the days are given.
    same.days = {5, 4, 3, 2, 1};
    model.setPrefs(same);

    EXPECT_FALSE(std::filesystem::exists(storePath));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(pendingTimers(), pendingBefore);
}

// Only an evaluation attempts a start: the boundary at 09:00 fails, and the hours up to 12:00
// bring no other. Waking from sleep evaluates again at 12:01, which makes the second attempt.
TEST_F(ModelSchedule, AFailedStartIsRetriedByTheNextEvaluationNotByTheWindow) {
    systemAt(local(6, 10, 8, 0));
    storePrefs(officeHours());
    system->keepAwake.failWith("systemd-inhibit not found");
    auto& model = createModel();

    system->loop.advanceTo(local(6, 10, 9, 0));
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(system->log.lines(),
              std::vector<std::string>{
                  "tovo: failed to launch the keep-awake process: systemd-inhibit not found"});
    EXPECT_FALSE(pulseArmed());

    system->keepAwake.failWith(std::nullopt);
    system->loop.advanceTo(local(6, 10, 12, 0));
    EXPECT_FALSE(model.isEnabled());  // no timer of its own tries again

    system->sleep(std::chrono::minutes(1));
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(system->keepAwake.attempts(), 2);
}

TEST_F(ModelSchedule, WhileOffNothingButTheBoundaryIsArmed) {
    auto& model = launch(local(6, 13, 10, 0), officeHours());  // a Saturday
    ASSERT_FALSE(model.isEnabled());
    const auto pending = pendingTimers();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].kind, Kind::at);
    // At 10:00 the start at 09:00 has passed, so today's end is the next edge.
    EXPECT_EQ(pending[0].due, local(6, 13, 17, 0));  // today's times, whatever the day
    EXPECT_EQ(pending[0].tolerance, TovoModel::boundaryTolerance);

    // Switching on and off again must take the pulse timer away and leave the boundary as it was.
    model.toggle();
    model.toggle();
    EXPECT_EQ(pendingTimers(), pending);

    launch(local(6, 13, 10, 0));  // schedule off: nothing at all
    EXPECT_TRUE(pendingTimers().empty());
}

// The boundary is the next of today's start, today's end and the next midnight.
TEST_F(ModelSchedule, BoundaryIsTheNextEdgeOfToday) {
    struct Case {
        const char* name;
        Date now;
        // Minutes after local midnight: 540 is 09:00, 1020 is 17:00, 1320 is 22:00, 1440 is the
        // next midnight, and 150 is 02:30.
        int start, end;
        Date expected;
    };
    const Case cases[] = {
        {"before the start", local(6, 10, 8, 0), 540, 1020, local(6, 10, 9, 0)},
        {"inside", local(6, 10, 9, 0), 540, 1020, local(6, 10, 17, 0)},
        {"after the end", local(6, 10, 17, 0), 540, 1020, local(6, 11, 0, 0)},
        {"window to midnight", local(6, 10, 23, 0), 1320, 1440, local(6, 11, 0, 0)},
        {"weekend day", local(6, 13, 8, 0), 540, 1020, local(6, 13, 9, 0)},
        // 2026-03-29: Berlin skips 02:00 to 03:00; the start takes the next existing time.
        {"start in the skipped hour", local(3, 29, 0, 30), 150, 300, local(3, 29, 3, 0)},
        {"after the skipped hour", local(3, 29, 3, 0), 150, 300, local(3, 29, 5, 0)},
    };
    for (const auto& c : cases) {
        auto prefs = officeHours(c.start, c.end);
        prefs.days = {0, 1, 2, 3, 4, 5, 6};
        launch(c.now, prefs);
        EXPECT_EQ(boundary(), c.expected) << c.name;
    }
}

TEST_F(ModelSchedule, SpringForwardDayStartsTheWindowAtTheFirstExistingMinute) {
    auto prefs = officeHours(150, 300);  // 02:30 to 05:00, inside the skipped hour
    prefs.days = {0};                    // 2026-03-29 is a Sunday
    auto& model = launch(local(3, 29, 0, 30), prefs);
    system->loop.advanceTo(local(3, 29, 1, 59));
    EXPECT_FALSE(model.isEnabled());
    system->loop.advance(std::chrono::minutes(1));  // 01:59 CET is followed by 03:00 CEST
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(boundary(), local(3, 29, 5, 0));
    system->loop.advanceTo(local(3, 29, 5, 0));
    EXPECT_FALSE(model.isEnabled());
}

TEST_F(ModelSchedule, FallBackDayTakesTheFirstOfTheRepeatedTimes) {
    auto prefs = officeHours(150, 180);  // 02:30 to 03:00, a time that happens twice
    prefs.days = {0};                    // 2026-10-25 is a Sunday
    auto& model = launch(local(10, 25, 0, 30), prefs);
    // Midnight is still on summer time, so 2.5 elapsed hours lead to the first 02:30 without
    // having to name a time that occurs twice.
    const Date firstHalfPastTwo =
        dateFromSecondsSince1970(secondsSince1970(local(10, 25, 0, 0)) + 2.5 * 3600);  // 02:30 CEST
    EXPECT_EQ(boundary(), firstHalfPastTwo);
    system->loop.advanceTo(firstHalfPastTwo);
    EXPECT_TRUE(model.isEnabled());
    // 03:00 comes two hours after midnight's 02:30 plus the repeated hour.
    system->loop.advanceTo(firstHalfPastTwo + std::chrono::minutes(89));
    EXPECT_TRUE(model.isEnabled());
    system->loop.advanceTo(local(10, 25, 3, 0));
    EXPECT_FALSE(model.isEnabled());
    // The wall clock shows a window of 30 minutes, but the repeated hour makes it 90 minutes of
    // real time, and the history counts real time.
    EXPECT_NEAR(model.history().total(dayKeyOf(firstHalfPastTwo)).count(), 90 * 60, 1e-6);
}

// Late firing delays a timer to the end of its tolerance. The boundary due at 09:00:00 therefore
// acts at 09:00:30 and not a second before.
TEST_F(ModelSchedule, BoundaryMayFireLateWithinItsTolerance) {
    auto& model = launch(local(6, 10, 8, 0), officeHours());
    system->loop.setFiring(VirtualLoop::Firing::late);
    system->loop.advanceTo(local(6, 10, 9, 0, 29));
    EXPECT_FALSE(model.isEnabled());
    system->loop.advanceTo(local(6, 10, 9, 0, 30));
    EXPECT_TRUE(model.isEnabled());
}

TEST_F(ModelSchedule, AClockChangeReevaluatesTheWindow) {
    auto& model = launch(local(6, 10, 7, 0), officeHours());
    system->setClock(local(6, 10, 10, 0));
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(boundary(), local(6, 10, 17, 0));
    system->setClock(local(6, 10, 18, 0));
    EXPECT_FALSE(model.isEnabled());
    // Back before the window: the boundary follows the wall clock to today's start again.
    system->setClock(local(6, 10, 8, 0));
    EXPECT_EQ(boundary(), local(6, 10, 9, 0));
    // This reaches 09:00. The session ended at 18:00 by the window and not by the user, so nothing
    // keeps the schedule from starting another.
    system->loop.advance(std::chrono::hours(1));
    EXPECT_TRUE(model.isEnabled());
}

TEST_F(ModelSchedule, ATimeZoneChangeMovesTheWindow) {
    auto& model = launch(local(6, 10, 8, 0), officeHours());
    // 08:00 in Berlin is 09:00 in Helsinki.
    system->setTimeZone("Europe/Helsinki");
    EXPECT_TRUE(model.isEnabled());
    // The end is now 17:00 in Helsinki, which is 16:00 in Berlin.
    EXPECT_EQ(boundary(), localDate("Europe/Helsinki", year, 6, 10, 17, 0));
}

}  // namespace
}  // namespace tovo::test
