/*
 * Checks how a battery reading is worked out from power source descriptions, and how a low battery
 * pauses a running session and what lifts that pause. The first two tests call the reading code
 * directly. The others launch a model on fake ports, feed it sources through system->power, and
 * compare the model's flags with the keep-awake launches and timers on the fakes. Launching
 * replaces the fake system, so processes and power sources have to be set after it.
 */
#include "ModelFixture.h"
#include "core/model/BatteryReading.h"

namespace tovo::test {
namespace {

using Source = PowerSourceDescription;

// The charge is current / maximum * 100, so 30 of 60 reads as 50. A source without a current
// value, or with a missing or zero maximum, gives no percentage and the search moves on to the
// next one. A missing state does not disqualify a source: it reads as not on battery.
TEST(BatteryReading, TheFirstUsableSourceDecides) {
    struct Case {
        const char* name;
        std::vector<Source> sources;
        std::optional<BatteryReading> reading;
    };
    const Case cases[] = {
        {"no sources (a desktop)", {}, std::nullopt},
        {"on battery", {{30, 60, "Battery Power"}}, BatteryReading{50, true}},
        {"on mains", {{30, 60, "AC Power"}}, BatteryReading{50, false}},
        {"no state", {{30, 60, std::nullopt}}, BatteryReading{50, false}},
        {"zero maximum is skipped",
         {{1, 0, "Battery Power"}, {5, 10, "AC Power"}},
         BatteryReading{50, false}},
        {"missing current is skipped",
         {{std::nullopt, 10, "Battery Power"}, {1, 10, "AC Power"}},
         BatteryReading{10, false}},
        {"missing maximum is skipped", {{1, std::nullopt, "Battery Power"}}, std::nullopt},
        {"later sources are not read",
         {{10, 10, "AC Power"}, {1, 100, "Battery Power"}},
         BatteryReading{100, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batteryReading(c.sources), c.reading) << c.name;
}

// The limit itself is not low: 14.9 on battery is, 15 is not. On mains even 5 is not low.
TEST(BatteryReading, LowMeansBelowFifteenPercentOnBattery) {
    EXPECT_TRUE((BatteryReading{14.9, true}.isLow()));
    EXPECT_FALSE((BatteryReading{15, true}.isLow()));
    EXPECT_FALSE((BatteryReading{5, false}.isLow()));
}

class ModelBattery : public ModelTest {
protected:
    // A test has to mark this pid alive before taking a hold for it, or the hold is refused.
    static constexpr int32_t agentPid = 700;
};

TEST_F(ModelBattery, ALowBatteryPausesARunningSession) {
    struct Case {
        std::vector<Source> sources;
        bool paused;
    };
    // An empty source list yields no reading, and that counts as no reason to pause, not as a
    // charge of zero.
    const Case cases[] = {
        {{FakePowerSources::battery(14.9)}, true},
        {{FakePowerSources::battery(15)}, false},
        {{FakePowerSources::mains(5)}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        // A fresh launch per case discards the previous model and fakes, so running() counts this
        // case's child alone.
        auto& model = launch(local(6, 10, 12, 0));
        model.toggle();
        system->power.change(c.sources);
        EXPECT_EQ(model.pausedForBattery(), c.paused);
        EXPECT_EQ(model.isEnabled(), !c.paused);
        EXPECT_EQ(system->keepAwake.running(), c.paused ? 0 : 1);
    }
}

TEST_F(ModelBattery, MainsPowerLiftsThePauseAndRerunsTheScheduleAndHolds) {
    // 10:00 lies inside the 09:00 to 17:00 window, so the schedule starts this session without a
    // toggle.
    auto& model = launch(local(6, 10, 10, 0), officeHours());
    ASSERT_TRUE(model.isEnabled());
    system->power.change({FakePowerSources::battery(10)});
    ASSERT_TRUE(model.pausedForBattery());
    system->loop.advanceTo(local(6, 10, 17, 0));  // the window end arms nothing while paused
    EXPECT_EQ(boundary(), std::nullopt);
    // Puts the wall clock back inside the window, so that lifting the pause finds the schedule in
    // force and arms its 17:00 end again.
    system->loop.setWallClock(local(6, 10, 11, 0));

    // Being on mains lifts the pause even at 5 percent. The pause had stopped the first child, so
    // resuming takes a second launch.
    system->power.change({FakePowerSources::mains(5)});
    EXPECT_FALSE(model.pausedForBattery());
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(system->keepAwake.launches().size(), 2u);
    EXPECT_EQ(boundary(), local(6, 10, 17, 0));
}

TEST_F(ModelBattery, HoldsWaitForThePauseToEnd) {
    auto& model = launch(local(6, 10, 12, 0));
    system->processes.setAlive(agentPid);
    model.toggle();
    system->power.change({FakePowerSources::battery(10)});
    ASSERT_TRUE(model.pausedForBattery());

    // The hold is accepted while paused, but it neither switches on nor launches: the one launch
    // is still that of the toggle.
    EXPECT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(system->keepAwake.launches().size(), 1u);

    // No mains is needed here: 15 on battery is no longer low, which ends the pause and lets the
    // waiting hold start its session.
    system->power.change({FakePowerSources::battery(15)});
    EXPECT_TRUE(model.isEnabled());
    model.releaseHold("pi:1");
    EXPECT_FALSE(model.isEnabled());  // the agents' session, not the user's earlier one
}

TEST_F(ModelBattery, AHoldOnALowBatteryStartsAndAtOncePauses) {
    auto& model = launch(local(6, 10, 12, 0));
    system->processes.setAlive(agentPid);
    // The low charge is in place before the session exists, so the start itself has to notice it.
    // The child is launched and then stopped, which leaves one launch and none running.
    system->power.setSources({FakePowerSources::battery(10)});
    EXPECT_EQ(model.takeHold("pi:1", "pi", agentPid), std::nullopt);
    EXPECT_FALSE(model.isEnabled());
    EXPECT_TRUE(model.pausedForBattery());
    EXPECT_EQ(system->keepAwake.launches().size(), 1u);
    EXPECT_EQ(system->keepAwake.running(), 0);
}

TEST_F(ModelBattery, AnIdleModelIsNotPausedButTheNextChangeCatchesASession) {
    auto& model = launch(local(6, 10, 12, 0));
    system->power.change({FakePowerSources::battery(5)});
    EXPECT_FALSE(model.pausedForBattery());

    // Switching on by hand at 5 percent is allowed and does not pause at once, unlike a hold. The
    // pause comes with the next change, here to 4 percent.
    model.toggle();
    EXPECT_TRUE(model.isEnabled());
    system->power.change({FakePowerSources::battery(4)});
    EXPECT_FALSE(model.isEnabled());
    EXPECT_TRUE(model.pausedForBattery());

    model.toggle();  // the user's switch lifts the pause
    EXPECT_TRUE(model.isEnabled());
    EXPECT_FALSE(model.pausedForBattery());
}

TEST_F(ModelBattery, WithoutThePreferenceNoPauseStartsAndAnOldOneStays) {
    auto& model = launch(local(6, 10, 12, 0));
    model.toggle();
    system->power.change({FakePowerSources::battery(5)});
    ASSERT_TRUE(model.pausedForBattery());

    // With the preference off the model no longer acts on power changes in either direction: full
    // mains does not lift the old pause, and after the toggle has lifted it, 1 percent on battery
    // starts no new one.
    auto prefs = model.prefs();
    prefs.pauseOnLowBattery = false;
    model.setPrefs(prefs);
    system->power.change({FakePowerSources::mains(100)});
    EXPECT_TRUE(model.pausedForBattery());

    model.toggle();
    system->power.change({FakePowerSources::battery(1)});
    EXPECT_TRUE(model.isEnabled());
    EXPECT_FALSE(model.pausedForBattery());
}

TEST_F(ModelBattery, ThePowerPortIsInterestedOnlyWhileItMatters) {
    auto& model = launch(local(6, 10, 12, 0));
    EXPECT_FALSE(system->power.interested());
    model.toggle();
    EXPECT_TRUE(system->power.interested());
    system->power.change({FakePowerSources::battery(5)});
    EXPECT_TRUE(system->power.interested());  // paused: waiting for the charger
    // The charger ends the pause, and with no schedule or hold to start a session there is nothing
    // left to listen for.
    system->power.change({FakePowerSources::mains(5)});
    EXPECT_FALSE(system->power.interested());
}

}  // namespace
}  // namespace tovo::test
