// The user's switch turned on until an end.
#include <algorithm>
#include <cmath>
#include <functional>

#include "ModelFixture.h"
#include "core/time/TimeOfDay.h"

namespace tovo::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

class ModelSwitchEnd : public ModelTest {
protected:
    static constexpr int32_t agentPid = 700;

    TovoModel& launchWithAgent(Date now, const Preferences& prefs = {}) {
        auto& model = launch(now, prefs);
        system->processes.setAlive(agentPid);
        return model;
    }
    // A fatal assertion leaves only the function it stands in, so after a refusal the calling test
    // still runs on. Going through modelUnderTest lets the tests set an end without keeping a
    // reference from launch().
    void turnOnUntil(Date end) { ASSERT_EQ(modelUnderTest->turnOnUntil(end), std::nullopt); }
    // Reads the total held in memory, which moves on at checkpoints and at the end of a session.
    // The next helper reads the file, and so also proves that the value was saved.
    double secondsOn(Date day) const {
        return modelUnderTest->history().total(dayKeyOf(day)).count();
    }
    double storedSecondsOn(Date day) const { return storedHistory().total(dayKeyOf(day)).count(); }
};

TEST_F(ModelSwitchEnd, AnEndReachedWhileOnTurnsOffAndAccountsExactlyUpToIt) {
    launch(local(6, 10, 12, 0));
    // Timers fire as late as their tolerance allows: the end has none to give.
    system->loop.setFiring(VirtualLoop::Firing::late);
    turnOnUntil(local(6, 10, 13, 30));
    EXPECT_EQ(modelUnderTest->switchEnd(), local(6, 10, 13, 30));
    EXPECT_EQ(modelUnderTest->controlStatus().until, local(6, 10, 13, 30));

    system->loop.advanceTo(local(6, 10, 13, 29, 59));
    EXPECT_TRUE(modelUnderTest->isEnabled());
    // Even with late firing the switch goes off at 13:30:00 sharp, so the timer for the end has no
    // tolerance, unlike the pulse and the boundary.
    system->loop.advance(seconds(1));
    EXPECT_FALSE(modelUnderTest->isEnabled());
    EXPECT_EQ(system->keepAwake.running(), 0);
    EXPECT_EQ(modelUnderTest->switchEnd(), std::nullopt);
    EXPECT_EQ(modelUnderTest->controlStatus().until, std::nullopt);
    // 12:00 to 13:30 is 90 minutes, or 5400 seconds, without a remainder from a late pulse.
    EXPECT_DOUBLE_EQ(storedSecondsOn(local(6, 10)), 5400);
    EXPECT_DOUBLE_EQ(storedHistory().lastSessionDuration.count(), 5400);
    // With the schedule off and the session over, neither a pulse nor the timer for the end may
    // remain.
    EXPECT_TRUE(pendingTimers().empty());
}

TEST_F(ModelSwitchEnd, AnEndAcrossMidnightSplitsTheSessionBetweenTheDays) {
    launch(local(6, 10, 23, 0), officeHours());
    // 60 minutes after midnight is 01:00. That has passed today at 23:00, so the next one falls on
    // 11 June.
    const auto end = nextTimeOfDay(60, system->loop.now(), berlin());
    ASSERT_EQ(end, local(6, 11, 1, 0));
    turnOnUntil(*end);

    // Midnight is a boundary of the schedule, so an evaluation takes place on the way. It finds no
    // window but must not end what the user switched on.
    system->loop.advanceTo(local(6, 11, 0, 59));
    EXPECT_TRUE(modelUnderTest->isEnabled());  // midnight's evaluation leaves it be
    system->loop.advanceTo(local(6, 11, 1, 0));
    EXPECT_FALSE(modelUnderTest->isEnabled());
    // One hour on each side of midnight, each booked to its own day.
    EXPECT_DOUBLE_EQ(storedSecondsOn(local(6, 10)), 3600);
    EXPECT_DOUBLE_EQ(storedSecondsOn(local(6, 11)), 3600);

    // The switch of the evening before is no decision about the new day.
    system->loop.advanceTo(local(6, 11, 9, 0));
    EXPECT_TRUE(modelUnderTest->isEnabled());
}

// The end is a reading of the local clock: a clock change moves it as it moves every wall-clock
// timer, and a zone change moves it to the same reading in the new zone.
TEST_F(ModelSwitchEnd, ClockAndZoneChangesBeforeTheEndMoveItWithTheWallClock) {
    struct Case {
        const char* name;
        std::function<void(FakeSystem&)> change;  // at 16:30 Berlin time
        Date end;                                 // the moment it turns off, on the new wall clock
        // Counted from the change to 18:00 on the new clock: 30 minutes from 17:30, and 150 from
        // 15:30. London also reads 15:30 at that moment. Tokyo reads 23:30, so nothing is left
        // there.
        Seconds awakeAfterChange;                 // awake time from the change to the end
    };
    const Case cases[] = {
        {"clock set forward an hour", [](FakeSystem& s) { s.setClock(local(6, 10, 17, 30)); },
         local(6, 10, 18, 0), minutes(30)},
        {"clock set back an hour", [](FakeSystem& s) { s.setClock(local(6, 10, 15, 30)); },
         local(6, 10, 18, 0), minutes(150)},
        {"moved to London, an hour behind", [](FakeSystem& s) { s.setTimeZone("Europe/London"); },
         localDate("Europe/London", year, 6, 10, 18, 0), minutes(150)},
        {"moved to Tokyo, where 18:00 has passed",
         [](FakeSystem& s) { s.setTimeZone("Asia/Tokyo"); },
         localDate("Asia/Tokyo", year, 6, 10, 18, 0), minutes(0)},
    };
    for (const auto& c : cases) {
        launch(local(6, 10, 16, 0));
        // 18 * 60 is 18:00 as a time of day. At 16:00 the next one is still today.
        turnOnUntil(*nextTimeOfDay(18 * 60, system->loop.now(), berlin()));
        system->loop.advanceTo(local(6, 10, 16, 30));

        c.change(*system);
        // Where the end has already passed in the new zone, the change itself has to turn the
        // switch off, so the check below follows without any advance.
        if (c.awakeAfterChange > Seconds{0}) {
            EXPECT_EQ(modelUnderTest->switchEnd(), c.end) << c.name;
            EXPECT_EQ(modelUnderTest->controlStatus().until, c.end) << c.name;
            system->loop.advance(c.awakeAfterChange - seconds(1));
            EXPECT_TRUE(modelUnderTest->isEnabled()) << c.name;
            system->loop.advance(seconds(1));
        }
        EXPECT_FALSE(modelUnderTest->isEnabled()) << c.name;
        // The switch goes off at the end itself. In the Tokyo case the end lies before the change,
        // and the loop still stands at the moment of the change, 16:30 in Berlin.
        EXPECT_EQ(system->loop.now(), std::max(c.end, local(6, 10, 16, 30))) << c.name;
        EXPECT_EQ(modelUnderTest->switchEnd(), std::nullopt) << c.name;
    }
}

TEST_F(ModelSwitchEnd, SleepAcrossTheEndTurnsOffAtWakeWithoutCountingTheTimeAsleep) {
    launch(local(6, 10, 12, 0));
    turnOnUntil(local(6, 10, 13, 0));
    system->loop.advanceTo(local(6, 10, 12, 30));

    // The system sleeps from 12:30 to 14:30 and the end at 13:00 falls in between. The model
    // notices on waking, and only the 30 minutes before the sleep count, which are 1800 seconds.
    system->sleep(hours(2));
    EXPECT_FALSE(modelUnderTest->isEnabled());
    EXPECT_EQ(system->keepAwake.running(), 0);
    EXPECT_DOUBLE_EQ(storedSecondsOn(local(6, 10)), 1800);
    EXPECT_DOUBLE_EQ(modelUnderTest->history().lastSessionDuration.count(), 1800);
}

TEST_F(ModelSwitchEnd, SleepBeforeTheEndDoesNotExtendIt) {
    launch(local(6, 10, 12, 0));
    turnOnUntil(local(6, 10, 13, 0));
    system->loop.advanceTo(local(6, 10, 12, 10));
    system->sleep(minutes(20));

    system->loop.advanceTo(local(6, 10, 12, 59, 59));
    EXPECT_TRUE(modelUnderTest->isEnabled());
    system->loop.advance(seconds(1));
    EXPECT_FALSE(modelUnderTest->isEnabled());
    // The end stays at 13:00 on the wall clock. Of the hour since 12:00, the 20 minutes asleep are
    // left out, so 40 minutes or 2400 seconds remain.
    EXPECT_DOUBLE_EQ(secondsOn(local(6, 10)), 2400);
}

// What the end leaves, under the schedule and the agents' holds: the switch gives up its claim
// as if it had not been turned on, and the others keep theirs.
TEST_F(ModelSwitchEnd, AtTheEndTheScheduleAndTheHoldsKeepTheirSay) {
    struct Step {
        Date at;
        std::function<void(TovoModel&)> act;
    };
    struct Check {
        Date at;
        bool on;
    };
    struct Case {
        const char* name;
        Preferences prefs;
        Date launch;
        std::vector<Step> steps;    // at each moment, before the checks of that moment
        std::vector<Check> checks;  // whether it is on at each moment
    };
    // Builds a step that turns the switch on until the given end. The inner lambda copies the end,
    // because the parameter is gone by the time the step runs.
    const auto until = [](Date end) {
        return [end](TovoModel& m) { ASSERT_EQ(m.turnOnUntil(end), std::nullopt); };
    };
    const auto hold = [](TovoModel& m) {
        ASSERT_EQ(m.takeHold("pi:1", "pi", agentPid), std::nullopt);
    };
    const auto release = [](TovoModel& m) { m.releaseHold("pi:1"); };
    const auto toggle = [](TovoModel& m) { m.toggle(); };
    const Preferences none;
    // When the switch's end comes, the model falls back on what the schedule and the holds want at
    // that moment. Compare two cases with office hours: turned on at 08:00 until 10:00, it stays
    // on to 17:00, because the window covers 10:00. Switched off by the user at 10:00 and on again
    // from 11:00 to 12:00, it goes off at 12:00, because the earlier switch-off still counts for
    // the day.
    const Case cases[] = {
        {"nothing else wants it: off",
         none,
         local(6, 10, 12, 0),
         {{local(6, 10, 12, 0), until(local(6, 10, 13, 0))}},
         {{local(6, 10, 12, 59), true}, {local(6, 10, 13, 0), false}}},
        {"an agent holds: on until the last hold ends",
         none,
         local(6, 10, 12, 0),
         {{local(6, 10, 12, 0), until(local(6, 10, 13, 0))},
          {local(6, 10, 12, 30), hold},
          {local(6, 10, 14, 0), release}},
         {{local(6, 10, 13, 0), true}, {local(6, 10, 13, 59), true}, {local(6, 10, 14, 0), false}}},
        {"an agent held before: on until the last hold ends",
         none,
         local(6, 10, 12, 0),
         {{local(6, 10, 12, 0), hold},
          {local(6, 10, 12, 10), until(local(6, 10, 13, 0))},
          {local(6, 10, 14, 0), release}},
         {{local(6, 10, 13, 0), true}, {local(6, 10, 14, 0), false}}},
        {"inside the window, turned on before it: the schedule keeps it until the window ends",
         officeHours(),
         local(6, 10, 8, 0),
         {{local(6, 10, 8, 0), until(local(6, 10, 10, 0))}},
         {{local(6, 10, 10, 0), true}, {local(6, 10, 16, 59), true}, {local(6, 10, 17, 0), false}}},
        {"inside the window, after the user switched off today: off for the day",
         officeHours(),
         local(6, 10, 9, 0),
         {{local(6, 10, 10, 0), toggle}, {local(6, 10, 11, 0), until(local(6, 10, 12, 0))}},
         {{local(6, 10, 11, 59), true},
          {local(6, 10, 12, 0), false},
          {local(6, 10, 16, 0), false}}},
        {"inside the window, on by the schedule: it stays the schedule's",
         officeHours(),
         local(6, 10, 9, 0),
         {{local(6, 10, 10, 0), until(local(6, 10, 11, 0))}},
         {{local(6, 10, 11, 0), true}, {local(6, 10, 17, 0), false}}},
        {"the window ends first: on until the switch's own end",
         officeHours(),
         local(6, 10, 16, 0),
         {{local(6, 10, 16, 0), until(local(6, 10, 18, 0))}},
         {{local(6, 10, 17, 0), true}, {local(6, 10, 17, 59), true}, {local(6, 10, 18, 0), false}}},
        {"ended before the window: the window still starts that day",
         officeHours(),
         local(6, 10, 7, 0),
         {{local(6, 10, 7, 0), until(local(6, 10, 8, 0))}},
         {{local(6, 10, 8, 0), false}, {local(6, 10, 9, 0), true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launchWithAgent(c.launch, c.prefs);
        // Steps and checks are merged into one list, because the loop runs through each case once
        // and in order of time. The closures refer to elements of cases, which outlives the list.
        std::vector<std::pair<Date, std::function<void()>>> timeline;
        for (const auto& step : c.steps)
            timeline.emplace_back(step.at, [&] { step.act(*modelUnderTest); });
        for (const auto& check : c.checks) {
            timeline.emplace_back(check.at, [&] {
                EXPECT_EQ(modelUnderTest->isEnabled(), check.on)
                    << berlin().components(check.at).hour << ":"
                    << berlin().components(check.at).minute;
            });
        }
        // The comparison looks at the time only, and a stable sort keeps equal times in the order
        // of insertion. Steps were added first, so at 14:00 the hold is released before the check
        // expects the model to be off. An unstable sort could swap the two.
        std::stable_sort(timeline.begin(), timeline.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [at, event] : timeline) {
            // The first step may fall on the moment of launch, in which case time does not move
            // and the step simply runs.
            system->loop.advanceTo(at);
            event();
        }
    }
}

TEST_F(ModelSwitchEnd, TurningOffTogglingOrTurningOnWithoutAnEndClearsIt) {
    struct Case {
        const char* name;
        std::function<void(TovoModel&)> act;  // at 12:30
        bool onAfterwards;
    };
    const Case cases[] = {
        {"toggle", [](TovoModel& m) { m.toggle(); }, false},
        {"turn off", [](TovoModel& m) { m.turnOff(); }, false},
        {"turn on without an end", [](TovoModel& m) { m.turnOn(); }, true},
        {"toggle off and on again",
         [](TovoModel& m) {
             m.toggle();
             m.toggle();
         },
         true},
    };
    for (const auto& c : cases) {
        launch(local(6, 10, 12, 0));
        std::vector<ModelProperty> notices;
        // Subscribed before the end is set, so that the notice of setting it is counted as well.
        auto subscription =
            modelUnderTest->subscribe([&](ModelProperty p) { notices.push_back(p); });
        turnOnUntil(local(6, 10, 13, 0));
        system->loop.advanceTo(local(6, 10, 12, 30));
        c.act(*modelUnderTest);
        EXPECT_EQ(modelUnderTest->switchEnd(), std::nullopt) << c.name;
        EXPECT_EQ(modelUnderTest->controlStatus().until, std::nullopt) << c.name;
        // One notice when the end is set and one when it is cleared. Switching off and on again
        // must not add a third, since there is no end left to clear.
        EXPECT_EQ(std::count(notices.begin(), notices.end(), ModelProperty::switchEnd), 2)
            << c.name;
        // This goes past the old end at 13:00. Where the switch is on again without an end, a
        // timer left over from before would turn it off here.
        system->loop.advanceTo(local(6, 10, 15, 0));
        EXPECT_EQ(modelUnderTest->isEnabled(), c.onAfterwards) << c.name;
    }
}

TEST_F(ModelSwitchEnd, ANewEndReplacesTheOldOne) {
    // One end before the old one at 13:00 and one after it. With 14:00, a timer still armed for
    // 13:00 would end the session too soon. With 12:45, the new end must not wait for the old one.
    for (const auto later : {local(6, 10, 12, 45), local(6, 10, 14, 0)}) {
        launch(local(6, 10, 12, 0));
        turnOnUntil(local(6, 10, 13, 0));
        turnOnUntil(later);
        EXPECT_EQ(modelUnderTest->switchEnd(), later);
        system->loop.advanceTo(later - seconds(1));
        EXPECT_TRUE(modelUnderTest->isEnabled());
        system->loop.advance(seconds(1));
        EXPECT_FALSE(modelUnderTest->isEnabled());
        // Setting a new end moves the timer only. The process that is already running is neither
        // ended nor launched again.
        EXPECT_EQ(system->keepAwake.launches().size(), 1u);  // one session throughout
    }
}

TEST_F(ModelSwitchEnd, RefusesAnEndThatHasPassedOrLiesTooFarAhead) {
    auto& model = launch(local(6, 10, 12, 0));
    const Date now = system->loop.now();
    // The present moment itself is refused, and so is one second more than 365 days. Not-a-number
    // compares false with everything, so a range check lets it through unless it is written to
    // accept only what is proven to be inside.
    for (const Date end :
         {now, now - seconds(1), now + hours(24 * 365) + seconds(1),
          dateFromSecondsSince1970(std::nan("")), dateFromSecondsSince1970(INFINITY)}) {
        EXPECT_EQ(model.turnOnUntil(end),
                  ControlError::invalid("the end has to be in the next 365 days"));
    }
    EXPECT_FALSE(model.isEnabled());
    // Exactly 365 days is the last end that is accepted.
    EXPECT_EQ(model.turnOnUntil(now + hours(24 * 365)), std::nullopt);
    EXPECT_TRUE(model.isEnabled());

    // Over the control channel the refusal is the reply, and nothing changes.
    const auto reply = model.respond(ControlRequest::turnOn(now - hours(1)));
    EXPECT_EQ(reply.result, (std::variant<ControlStatus, ControlError>{
                                ControlError::invalid("the end has to be in the next 365 days")}));
    // The refused request leaves both the running session and its earlier end in place.
    EXPECT_EQ(model.switchEnd(), now + hours(24 * 365));
}

TEST_F(ModelSwitchEnd, ASessionThatCannotStartHasNoEnd) {
    auto& model = launch(local(6, 10, 12, 0));
    system->keepAwake.failWith("systemd-inhibit: not found");
    // The return value judges the end only, and this one is acceptable. That the process could not
    // be launched shows in isEnabled().
    EXPECT_EQ(model.turnOnUntil(local(6, 10, 13, 0)), std::nullopt);
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(model.switchEnd(), std::nullopt);
    // A timer for the end of a session that never began would have nothing to turn off, so none
    // may stay armed.
    EXPECT_TRUE(pendingTimers().empty());
}

TEST_F(ModelSwitchEnd, ALowBatteryEndsTheSessionAndItsEnd) {
    auto& model = launch(local(6, 10, 12, 0));
    turnOnUntil(local(6, 10, 13, 0));
    // The battery report ends the session as a switch-off would, and the end goes with it.
    system->power.change({FakePowerSources::battery(10)});
    EXPECT_TRUE(model.pausedForBattery());
    EXPECT_EQ(model.switchEnd(), std::nullopt);
    // Only the schedule and the holds start a session again, and the end is gone.
    system->power.change({FakePowerSources::mains(90)});
    EXPECT_FALSE(model.pausedForBattery());
    // Mains power lifts the pause but does not bring the switch back. Going on to the old end
    // shows that nothing was left waiting for it.
    system->loop.advanceTo(local(6, 10, 13, 0));
    EXPECT_FALSE(model.isEnabled());
    EXPECT_TRUE(pendingTimers().empty());
}

}  // namespace
}  // namespace tovo::test
