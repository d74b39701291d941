/*
 * Follows sessions started by the user's switch, from the launch of the keep-awake process to the
 * accounting at their end. Switching on launches one process, posts a pulse at once and then one a
 * minute. Every second pulse is a checkpoint that adds the elapsed time to the day's total and
 * saves the store. Switching off or shutting down accounts for the rest, saves and terminates the
 * process, while destroying the model also has to cancel its timers, watches and subscriptions.
 */
#include <sys/stat.h>

#include "ModelFixture.h"

namespace tovo::test {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

class ModelSession : public ModelTest {};

TEST_F(ModelSession, RunsOneKeepAwakeProcessAndPulseWhileOn) {
    auto& model = launch(local(6, 10, 12, 0));
    model.toggle();
    ASSERT_TRUE(model.isEnabled());
    ASSERT_EQ(system->keepAwake.launches().size(), 1u);
    EXPECT_EQ(system->keepAwake.launches()[0].applicationPid, FakeSystem::applicationPid);
    EXPECT_EQ(system->pulse.posts(), 1);  // right away

    system->loop.advance(minutes(3));
    // The immediate pulse plus one for each of the three minutes.
    EXPECT_EQ(system->pulse.posts(), 4);

    model.toggle();
    EXPECT_FALSE(model.isEnabled());
    EXPECT_TRUE(system->keepAwake.launches()[0].terminated);
    EXPECT_FALSE(pulseArmed());
    // Three more minutes without a post show that the repeating timer is gone and not merely
    // ignored.
    system->loop.advance(minutes(3));
    EXPECT_EQ(system->pulse.posts(), 4);
}

TEST_F(ModelSession, SessionsRunWithoutAPulseChannelAndFollowWhetherThereIsOne) {
    systemAt(local(6, 10, 12, 0));
    system->pulse.setHasChannel(false);
    auto& model = createModel();
    EXPECT_FALSE(model.pulseHasChannel());

    model.toggle();
    model.toggle();
    model.toggle();
    EXPECT_TRUE(model.isEnabled());  // only the pulse is lost, not the session

    // The model need not notice the new channel during the running session. It has to know of it
    // once the session has been switched off and on.
    system->pulse.setHasChannel(true);
    model.toggle();
    model.toggle();
    EXPECT_TRUE(model.pulseHasChannel());
}

TEST_F(ModelSession, CountsSessionsAndKeepsTheLastLength) {
    auto& model = launch(local(6, 10, 12, 0));
    model.toggle();
    system->loop.advance(seconds(30));
    model.toggle();
    EXPECT_EQ(model.history().sessionCount, 1);
    EXPECT_DOUBLE_EQ(model.history().lastSessionDuration.count(), 30);
    // While off, the elapsed time stays at the length of the last session. It returns to zero when
    // the next one starts.
    EXPECT_DOUBLE_EQ(model.sessionElapsed().count(), 30);

    system->loop.advance(minutes(1));
    model.toggle();
    EXPECT_EQ(model.sessionElapsed(), Seconds{0});
    system->loop.advance(minutes(2));
    // The last length still belongs to the first session: a running session replaces it only when
    // it ends, even though a checkpoint has passed.
    EXPECT_DOUBLE_EQ(model.history().lastSessionDuration.count(), 30);
    model.toggle();
    EXPECT_EQ(model.history().sessionCount, 2);
    EXPECT_DOUBLE_EQ(model.history().lastSessionDuration.count(), 120);
}

// The store is written when the session begins, at every second pulse and when it ends, so a
// process killed while on loses at most two minutes.
TEST_F(ModelSession, AFiveMinuteSessionWritesTheStoreFourTimes) {
    auto& model = launch(local(6, 10, 12, 0));
    const auto key = dayKeyOf(local(6, 10, 12, 0));
    // A save replaces the file with a new one, so a changed inode number reveals a write even
    // where the contents would not. Zero stands for no file.
    auto inode = [&] {
        struct stat info {};
        return ::stat(storePath.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    auto storedSeconds = [&] { return storedHistory().total(key).count(); };

    model.toggle();
    EXPECT_EQ(storedHistory().sessionCount, 1);
    EXPECT_EQ(storedSeconds(), 0);
    const auto atStart = inode();

    // The pulse after one minute lies in this span and must not save.
    system->loop.advance(minutes(1) + seconds(59));
    EXPECT_EQ(inode(), atStart);
    system->loop.advance(seconds(1));
    EXPECT_DOUBLE_EQ(storedSeconds(), 120);
    const auto atTwo = inode();
    EXPECT_NE(atTwo, atStart);

    system->loop.advance(minutes(1) + seconds(59));
    EXPECT_EQ(inode(), atTwo);
    system->loop.advance(seconds(1));
    EXPECT_DOUBLE_EQ(storedSeconds(), 240);

    // The fifth minute brings a pulse but no checkpoint, so its 60 seconds reach the store only
    // through the switch-off: 240 + 60 = 300.
    system->loop.advance(minutes(1));
    model.toggle();
    EXPECT_DOUBLE_EQ(storedSeconds(), 300);
    EXPECT_DOUBLE_EQ(storedHistory().lastSessionDuration.count(), 300);
}

TEST_F(ModelSession, PulsesMayComeLateWithinTheirTolerance) {
    auto& model = launch(local(6, 10, 12, 0));
    system->loop.setFiring(VirtualLoop::Firing::late);
    model.toggle();
    // A pulse due after 60 seconds has 6 seconds of tolerance, so it comes at 66 at the latest.
    system->loop.advance(seconds(65));
    EXPECT_EQ(system->pulse.posts(), 1);
    system->loop.advance(seconds(1));
    EXPECT_EQ(system->pulse.posts(), 2);
    // The second pulse, 6 seconds late, is the checkpoint.
    system->loop.advance(seconds(59));
    // The second pulse is due 120 seconds after the start, not 60 after the late first one. It
    // comes at 126 and not at 132, so lateness does not add up.
    EXPECT_EQ(model.history().total(dayKeyOf(local(6, 10, 12, 0))).count(), 0);
    system->loop.advance(seconds(1));
    EXPECT_DOUBLE_EQ(model.history().total(dayKeyOf(local(6, 10, 12, 0))).count(), 126);
}

TEST_F(ModelSession, AFailedLaunchLeavesTheModelOffAndLogsTheReason) {
    auto& model = launch(local(6, 10, 12, 0));
    // Removed so that a file found afterwards can only come from the failed start.
    std::filesystem::remove(storePath);
    system->keepAwake.failWith("systemd-inhibit: not found");
    model.toggle();

    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(system->log.lines(),
              std::vector<std::string>{
                  "tovo: failed to launch the keep-awake process: systemd-inhibit: not found"});
    EXPECT_EQ(model.history().sessionCount, 0);
    EXPECT_TRUE(pendingTimers().empty());
    EXPECT_FALSE(std::filesystem::exists(storePath));

    system->keepAwake.failWith(std::nullopt);
    model.toggle();
    EXPECT_TRUE(model.isEnabled());
}

TEST_F(ModelSession, ShutdownAccountsSavesAndEndsTheProcess) {
    auto& model = launch(local(6, 10, 12, 0));
    model.toggle();
    system->loop.advance(minutes(2));
    model.shutdown();

    EXPECT_TRUE(system->keepAwake.launches()[0].terminated);
    // The checkpoint at two minutes can account for the total, but the last length is set only
    // when a session ends, so this shows that shutdown() ended it.
    EXPECT_DOUBLE_EQ(storedHistory().lastSessionDuration.count(), 120);
    EXPECT_DOUBLE_EQ(storedHistory().total(dayKeyOf(local(6, 10, 12, 0))).count(), 120);
}

TEST_F(ModelSession, DestroyingTheModelCancelsEverythingItArmed) {
    // Office hours, a hold on a live process and ticking together arm a boundary, a process watch
    // and repeating timers, so there is something of each sort to cancel.
    auto& model = launch(local(6, 10, 12, 0), officeHours());
    system->processes.setAlive(500);
    ASSERT_EQ(model.takeHold("pi:1", "pi", 500), std::nullopt);
    model.startTicking();
    ASSERT_FALSE(pendingTimers().empty());

    // From here on the reference model dangles, and only the fake system may be used.
    this->modelUnderTest.reset();
    EXPECT_TRUE(pendingTimers().empty());
    EXPECT_EQ(system->processes.watchCount(), 0);
    EXPECT_EQ(system->systemEvents.subscriberCount(), 0u);
    EXPECT_EQ(system->power.subscriberCount(), 0u);
    // Events after the model is gone reach nobody.
    system->processes.exit(500);
    system->sleep(minutes(1));
    system->power.change({FakePowerSources::battery(5)});
}

}  // namespace
}  // namespace tovo::test
