/*
 * Checks the simulated time that other tests rely on: timers, clock jumps, sleep, posted work,
 * time zones and watched processes. The loop keeps two clocks, a wall clock that can be set and a
 * monotonic one that advance() moves. Dated timers follow the first and repeating timers the
 * second, which is what decides the results after a jump or a sleep.
 */
#include "support/VirtualLoop.h"

#include <gtest/gtest.h>

#include "support/FakeSystem.h"

namespace tovo::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

const Date start = localDate("Europe/Berlin", 2026, 6, 10, 12, 0);

TEST(VirtualLoop, FiresTimersInOrderOfTheirMoments) {
    VirtualLoop loop(start, "Europe/Berlin");
    std::vector<std::string> fired;
    auto every20 = loop.repeating(seconds(20), seconds(0), [&] { fired.push_back("20s"); });
    auto once = loop.at(start + seconds(30), seconds(0), [&] { fired.push_back("at 30s"); });
    auto every25 = loop.repeating(seconds(25), seconds(0), [&] { fired.push_back("25s"); });
    // The moments are 20, 25, 30, 40 and 50 seconds. The last one shows that a timer due exactly
    // at the end of the advance still fires.
    loop.advance(seconds(50));
    EXPECT_EQ(fired, (std::vector<std::string>{"20s", "25s", "at 30s", "20s", "25s"}));
    EXPECT_EQ(loop.now(), start + seconds(50));
}

TEST(VirtualLoop, TimersSeeTheirOwnMomentAsNow) {
    VirtualLoop loop(start, "Europe/Berlin");
    std::vector<Date> seen;
    auto timer = loop.repeating(minutes(1), seconds(6), [&] { seen.push_back(loop.now()); });
    loop.setFiring(VirtualLoop::Firing::late);
    loop.advance(minutes(2) + seconds(6));
    // Late firing uses the full tolerance of 6 seconds: 60 + 6 = 66 and 120 + 6 = 126. The delay
    // doesn't add up, or the second would come at 132.
    EXPECT_EQ(seen, (std::vector<Date>{start + seconds(66), start + seconds(126)}));
}

TEST(VirtualLoop, ACancelledTimerNeverFiresEvenFromItsOwnAction) {
    VirtualLoop loop(start, "Europe/Berlin");
    int count = 0;
    Registration timer;
    timer = loop.repeating(seconds(1), seconds(0), [&] {
        ++count;
        timer.reset();
    });
    loop.advance(seconds(5));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(loop.pending().empty());
}

TEST(VirtualLoop, WallClockTimersFollowClockJumpsAndRepeatingOnesDoNot) {
    VirtualLoop loop(start, "Europe/Berlin");
    int wall = 0, repeating = 0;
    auto atOne = loop.at(start + hours(1), seconds(0), [&] { ++wall; });
    auto minute = loop.repeating(minutes(1), seconds(0), [&] { ++repeating; });

    loop.setWallClock(start - hours(1));  // set back: the date is now two hours away
    // The clock now reads half an hour past start, still short of atOne's date.
    loop.advance(minutes(90));
    EXPECT_EQ(wall, 0);
    EXPECT_EQ(repeating, 90);
    loop.setWallClock(start + hours(2));  // forward past it: due at once
    // Runs what is due without moving time, so the repeating count stays at 90.
    loop.runDue();
    EXPECT_EQ(wall, 1);
    EXPECT_EQ(repeating, 90);
}

TEST(VirtualLoop, SleepMovesOnlyTheWallClock) {
    FakeSystem system(start, "Europe/Berlin");
    std::vector<std::string> events;
    auto subscription = system.systemEvents.subscribe({
        .willSleep =
            [&] { events.push_back("sleep " + std::to_string(system.loop.monotonic().count())); },
        .didWake = [&] { events.push_back("wake"); },
        .clockChanged = [] {},
    });
    auto atOne = system.loop.at(start + hours(1), seconds(0), [&] { events.push_back("at"); });
    auto minute = system.loop.repeating(minutes(1), seconds(0), [&] { events.push_back("1m"); });
    system.loop.advance(seconds(90));
    // The dated timer falls due during the sleep and fires after the wake event. The minute timer
    // doesn't catch up on missed rounds.
    system.sleep(hours(3));
    EXPECT_EQ(events, (std::vector<std::string>{"1m", "sleep 90.000000", "wake", "at"}));
    EXPECT_EQ(system.loop.now(), start + hours(3) + seconds(90));
    EXPECT_EQ(system.loop.monotonic(), seconds(90));
}

TEST(VirtualLoop, PostedWorkRunsInOrderWhenDrained) {
    VirtualLoop loop(start, "Europe/Berlin");
    std::string order;
    loop.post([&] {
        order += "a";
        loop.post([&] { order += "c"; });
    });
    loop.post([&] { order += "b"; });
    EXPECT_EQ(order, "");
    // Work posted while draining runs in the same drain, but behind what was already queued, so c
    // follows b.
    loop.drain();
    EXPECT_EQ(order, "abc");
}

TEST(VirtualLoop, TheCalendarFollowsTheTimeZone) {
    VirtualLoop loop(localDate("UTC", 2026, 6, 10, 23, 30), "UTC");
    EXPECT_EQ(loop.calendar().dayKey(loop.now()), "2026-06-10");
    // 23:30 UTC is 08:30 the next morning in Tokyo, so the day changes though the moment doesn't.
    loop.setTimeZone("Asia/Tokyo");
    EXPECT_EQ(loop.calendar().dayKey(loop.now()), "2026-06-11");
}

TEST(FakeProcessWatcher, DeliversAnExitOnceAndOnlyToLiveWatches) {
    VirtualLoop loop(start, "Europe/Berlin");
    FakeProcessWatcher processes(loop);
    processes.setAlive(10);
    int first = 0, second = 0;
    auto a = processes.watchExit(10, [&] { ++first; });
    auto b = processes.watchExit(10, [&] { ++second; });
    b.reset();
    processes.exit(10);
    // A second exit of the same process must not reach the watch again.
    processes.exit(10);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(processes.isAlive(10));

    processes.setAlive(11);
    // The process stays alive until someone watches it and is gone once watchExit() returns, which
    // imitates an exit that races with the watch.
    processes.exitWhenWatched(11);
    EXPECT_TRUE(processes.isAlive(11));
    auto c = processes.watchExit(11, [&] { ++first; });
    EXPECT_FALSE(processes.isAlive(11));
    EXPECT_EQ(processes.watchCount(11), 0);
}

}  // namespace
}  // namespace tovo::test
