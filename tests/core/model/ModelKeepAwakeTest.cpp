#include "ModelFixture.h"

namespace tovo::test {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

const std::string noBus = "systemd-inhibit: Failed to connect to bus: No such file or directory";
const std::string killed = "systemd-inhibit was killed by signal 9 (Killed)";
const std::string ended = "tovo: the keep-awake process ended: ";

// The keep-awake child ending by itself while a session runs.
class ModelKeepAwake : public ModelTest {
protected:
    TovoModel& onAt(Date date) {
        auto& created = launch(date);
        failureChanges = created.subscribe([this](ModelProperty property) {
            if (property == ModelProperty::keepAwakeFailure)
                heard.push_back(modelUnderTest->keepAwakeFailure());
        });
        created.toggle();
        return created;
    }
    const std::deque<FakeKeepAwakeLauncher::Launch>& launches() const {
        return system->keepAwake.launches();
    }
    void endNewest(const std::string& reason) {
        system->keepAwake.end(launches().size() - 1, reason);
    }
    // Advances to just before delay and then just past it; whether a launch came only then.
    ::testing::AssertionResult relaunchedAfter(Seconds delay) {
        const auto before = launches().size();
        system->loop.advance(delay - Seconds{0.01});
        if (launches().size() != before)
            return ::testing::AssertionFailure() << "launched before " << delay.count() << " s";
        system->loop.advance(Seconds{0.02});
        if (launches().size() != before + 1)
            return ::testing::AssertionFailure() << "not launched after " << delay.count() << " s";
        return ::testing::AssertionSuccess();
    }
    Seconds today() const { return modelUnderTest->history().total(dayKeyOf(system->loop.now())); }

    std::vector<std::optional<std::string>> heard;
    Registration failureChanges;
};

TEST_F(ModelKeepAwake, AChildThatKeepsEndingIsStartedAgainWithDoublingDelaysAndSaidOnce) {
    auto& model = onAt(local(6, 10, 12, 0));
    endNewest(noBus);
    EXPECT_TRUE(model.isEnabled());  // the session is still wanted
    EXPECT_EQ(model.keepAwakeFailure(), noBus);
    EXPECT_EQ(model.controlStatus().keepAwakeFailure, noBus);

    for (const double delay : {1, 2, 4, 8, 16, 32, 60, 60, 60}) {
        ASSERT_TRUE(relaunchedAfter(Seconds{delay}));
        EXPECT_EQ(launches().back().applicationPid, FakeSystem::applicationPid);
        endNewest(noBus);  // at once, as where there is no system bus
        EXPECT_EQ(model.keepAwakeFailure(), noBus) << delay;
    }
    EXPECT_EQ(system->keepAwake.running(), 0);
    EXPECT_EQ(system->log.lines(), std::vector<std::string>{ended + noBus});
    EXPECT_EQ(heard, std::vector<std::optional<std::string>>{noBus});
}

TEST_F(ModelKeepAwake, AChildStartedAgainIsTrustedOnceItRunsAndTheDelayStartsOverOnceSteady) {
    auto& model = onAt(local(6, 10, 12, 0));
    endNewest(killed);
    ASSERT_TRUE(relaunchedAfter(Seconds{1}));
    EXPECT_EQ(model.keepAwakeFailure(), killed);  // not yet known to hold
    system->loop.advance(TovoModel::keepAwakeSettle);
    EXPECT_EQ(model.keepAwakeFailure(), std::nullopt);
    EXPECT_EQ(model.controlStatus().keepAwakeFailure, std::nullopt);
    EXPECT_EQ(system->keepAwake.running(), 1);

    // Ended again before it ran steady: the delay has doubled.
    system->loop.advance(seconds(10));
    endNewest(killed);
    ASSERT_TRUE(relaunchedAfter(Seconds{2}));
    // Ran steady: the next end is retried after the first delay again.
    system->loop.advance(TovoModel::keepAwakeSteady);
    endNewest(killed);
    ASSERT_TRUE(relaunchedAfter(Seconds{1}));

    EXPECT_EQ(system->log.lines(), std::vector<std::string>(3, ended + killed));
    EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{killed, std::nullopt, killed,
                                                              std::nullopt, killed}));
}

// The session goes on, since it is still wanted, but time without a child holding the
// machine is not counted as kept awake.
TEST_F(ModelKeepAwake, TimeWithoutAChildIsNotCountedAndLaunchFailuresAreRetried) {
    auto& model = onAt(local(6, 10, 12, 0));
    system->loop.advance(minutes(10));
    endNewest(noBus);
    const std::string missing = "systemd-inhibit: No such file or directory";
    system->keepAwake.failWith(missing);
    system->loop.advance(minutes(5));
    system->sleep(minutes(30));  // waking starts no counting without a child
    system->loop.advance(minutes(5));
    EXPECT_EQ(model.keepAwakeFailure(), missing);
    EXPECT_EQ(system->log.lines(),
              (std::vector<std::string>{
                  ended + noBus, "tovo: failed to launch the keep-awake process: " + missing}));
    EXPECT_DOUBLE_EQ(today().count(), 600);
    EXPECT_DOUBLE_EQ(model.sessionElapsed().count(), 600);
    const int attempts = system->keepAwake.attempts();
    EXPECT_GE(attempts, 12);  // every minute at most, once the delay is longest
    EXPECT_LE(attempts, 22);

    system->keepAwake.failWith(std::nullopt);
    for (int step = 0; step < 300 && system->keepAwake.running() == 0; ++step) {
        system->loop.advance(Seconds{0.25});
    }
    ASSERT_EQ(system->keepAwake.running(), 1);
    system->loop.advance(minutes(3));
    EXPECT_EQ(model.keepAwakeFailure(), std::nullopt);
    model.toggle();
    EXPECT_NEAR(today().count(), 600 + 180, 0.25);
    EXPECT_DOUBLE_EQ(model.history().lastSessionDuration.count(), today().count());
}

TEST_F(ModelKeepAwake, EndingTheSessionCancelsTheRelaunchAndTheNextStartsAfresh) {
    auto& model = onAt(local(6, 10, 12, 0));
    endNewest(noBus);
    ASSERT_TRUE(relaunchedAfter(Seconds{1}));
    endNewest(noBus);
    model.toggle();
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(model.keepAwakeFailure(), std::nullopt);
    EXPECT_TRUE(pendingTimers().empty());
    system->loop.advance(minutes(10));
    EXPECT_EQ(launches().size(), 2u);

    model.toggle();
    endNewest(killed);
    ASSERT_TRUE(relaunchedAfter(Seconds{1}));
    EXPECT_EQ(system->log.lines(), (std::vector<std::string>{ended + noBus, ended + killed}));
}

}  // namespace
}  // namespace tovo::test
