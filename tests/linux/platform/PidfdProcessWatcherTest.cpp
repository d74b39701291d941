/*
 * Checks PidfdProcessWatcher against real child processes: which pids count as alive, and when an
 * exit is delivered. Children are forked with a set lifetime, and the loop then runs well past
 * their end, so that a missing, repeated or unwanted delivery shows in a counter. The tests reap
 * the children themselves with waitpid.
 */
#include "platform/linux/PidfdProcessWatcher.h"

#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LoopTesting.h"

namespace tovo {
namespace {

// A child that ends by itself after the given time.
pid_t childEndingAfter(long milliseconds) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Must stay below 1000 ms, as the nanosecond field has to be under a full second; 30 gives
        // 30,000,000. The child leaves through _exit, so it never returns into the test runner.
        const timespec pause{0, milliseconds * 1'000'000};
        ::nanosleep(&pause, nullptr);
        ::_exit(0);
    }
    return pid;
}

TEST(PidfdProcessWatcher, TellsLiveProcessesFromOthers) {
    EpollMainLoop loop;
    PidfdProcessWatcher watcher(loop);
    const pid_t ended = childEndingAfter(0);
    // Reaped first, because an ended child keeps its pid as a zombie until then.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);

    struct Case {
        int32_t pid;
        bool alive;
    };
    // Pid 1 counts as not alive although it exists, and so do zero and negative numbers.
    for (const auto& [pid, alive] : std::vector<Case>{
             {::getpid(), true}, {0, false}, {1, false}, {-4, false}, {ended, false}}) {
        EXPECT_EQ(watcher.isAlive(pid), alive) << pid;
    }
}

TEST(PidfdProcessWatcher, DeliversAnExitOnceOnTheLoop) {
    EpollMainLoop loop;
    PidfdProcessWatcher watcher(loop);
    const pid_t child = childEndingAfter(30);
    ASSERT_GT(child, 0);
    int deliveries = 0;
    std::thread::id deliveredOn;
    auto watch = watcher.watchExit(child, [&] {
        ++deliveries;
        deliveredOn = std::this_thread::get_id();
        // With WNOHANG, waitpid gives 0 only while the child is still running.
        EXPECT_FALSE(::waitpid(child, nullptr, WNOHANG) == 0) << "delivered before the exit";
    });
    // The outer value tells whether watching succeeded, the inner Registration whether a watch is
    // held.
    ASSERT_TRUE(watch && *watch);
    // Runs well past the exit: a pidfd stays readable, so a second delivery would show here.
    auto end = loop.at(loop.now() + Seconds{0.3}, Seconds{0}, [&] { loop.quit(); });
    runBounded(loop);
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST(PidfdProcessWatcher, DeliversNothingWhenCancelledOrAlreadyGone) {
    EpollMainLoop loop;
    PidfdProcessWatcher watcher(loop);
    int deliveries = 0;

    const pid_t cancelled = childEndingAfter(20);
    auto watch = watcher.watchExit(cancelled, [&] { ++deliveries; });
    // Cancelled while the child should still be in its 20 ms pause; the loop runs long past its
    // exit.
    watch.reset();

    const pid_t gone = childEndingAfter(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    auto goneWatch = watcher.watchExit(gone, [&] { ++deliveries; });
    ASSERT_TRUE(goneWatch);  // gone is no failure: the caller's liveness check finds it
    EXPECT_FALSE(*goneWatch);

    auto end = loop.at(loop.now() + Seconds{0.2}, Seconds{0}, [&] { loop.quit(); });
    runBounded(loop);
    // Still ours to reap, so the cancelled watch has not collected the child.
    EXPECT_EQ(::waitpid(cancelled, nullptr, 0), cancelled);
    EXPECT_EQ(deliveries, 0);
}

}  // namespace
}  // namespace tovo
