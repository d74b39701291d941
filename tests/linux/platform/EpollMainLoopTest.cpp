/*
 * Runs a real EpollMainLoop against the steady clock and checks its timers, work handed over from
 * other threads, termination signals and descriptor watches. Tests set up their timers or helper
 * threads first and then enter the loop through runBounded, which gives back what run() returned:
 * 0 after quit(), or the number of the signal that ended it. A timer or watch is tied to its
 * Registration, so each is held in a local until the test cancels it or ends. Results are read
 * after the loop has returned and helper threads are joined.
 */
#include "platform/linux/EpollMainLoop.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "LoopTesting.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

TEST(EpollMainLoop, TimersFireInDueOrderAndNeverEarly) {
    EpollMainLoop loop;
    std::vector<std::string> fired;
    std::vector<Registration> timers;
    const Date start = loop.now();
    // Builds an action that checks the clock against its own due time. It copies name and due
    // because these parameters are gone by the time the loop calls it.
    auto record = [&](std::string name, Date due) {
        return [&fired, &loop, name, due] {
            EXPECT_GE(loop.now(), due) << name;
            fired.push_back(name);
            // Three one-shot timers and one repeating firing make four, so the last one due ends
            // the run.
            if (fired.size() == 4) loop.quit();
        };
    };
    // Set out of due order, so firing in order of creation would fail. Dividing by 1000.0 keeps
    // the fraction: 10 becomes 0.01 s, where integer division would give 0.
    for (const int milliseconds : {30, 10, 20}) {
        const Date due = start + Seconds(milliseconds / 1000.0);
        timers.push_back(
            loop.at(due, Seconds{0}, record("at " + std::to_string(milliseconds), due)));
    }
    Registration repeatingOnce;
    // Assigned after its declaration so that the action can name it. Left running, it would come
    // due again at about 30 ms and could compete with "at 30" for the fourth place.
    repeatingOnce = loop.repeating(Seconds{0.015}, Seconds{0}, [&] {
        fired.push_back("repeating 15");
        repeatingOnce.reset();  // cancelled from inside its own action
    });
    runBounded(loop);
    EXPECT_EQ(fired, (std::vector<std::string>{"at 10", "repeating 15", "at 20", "at 30"}));
}

TEST(EpollMainLoop, ATimerDueInAnothersWindowFiresWithIt) {
    EpollMainLoop loop;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::duration> pulse;
    std::chrono::steady_clock::duration boundary{};
    // Due at 40 ms, may wait until 80 ms; the boundary at 60 ms lies in that window.
    auto pulseTimer = loop.repeating(Seconds{0.040}, Seconds{0.040}, [&] {
        pulse.push_back(std::chrono::steady_clock::now() - start);
    });
    auto boundaryTimer = loop.at(loop.now() + Seconds{0.060}, Seconds{0}, [&] {
        boundary = std::chrono::steady_clock::now() - start;
        loop.quit();
    });
    runBounded(loop);
    // Guards the front() calls below. The loop quits at about 60 ms, before a second pulse can be
    // due.
    ASSERT_EQ(pulse.size(), 1U);
    // Firing at its own 40 ms would fail here; 59 rather than 60 leaves a millisecond of slack.
    // The 2 ms limit below then ties both actions to one wake-up.
    EXPECT_GE(pulse.front(), 59ms);
    EXPECT_LT(std::chrono::abs(pulse.front() - boundary), 2ms);
}

TEST(EpollMainLoop, ALoneTimerFiresOnTimeDespiteItsTolerance) {
    EpollMainLoop loop;
    const auto start = std::chrono::steady_clock::now();
    int count = 0;
    std::chrono::steady_clock::duration fifth{};
    // No other timer falls between 20 ms and 2.02 s, as the guard in runBounded is due only at 5
    // s, so there is nothing to share a wake-up with.
    auto timer = loop.repeating(Seconds{0.020}, Seconds{2.0}, [&] {
        if (++count < 5) return;
        fifth = std::chrono::steady_clock::now() - start;
        loop.quit();
    });
    runBounded(loop);
    // Five periods of 20 ms, none of them cut short.
    EXPECT_GE(fifth, 100ms);
    EXPECT_LT(fifth, 1s);  // a wait for the 2 s deadline would have taken 2 s per firing
}

TEST(EpollMainLoop, ACancelledTimerNeverFires) {
    EpollMainLoop loop;
    bool cancelledFired = false;
    auto cancelled =
        loop.at(loop.now() + Seconds{0.010}, Seconds{0}, [&] { cancelledFired = true; });
    auto alsoCancelled = loop.repeating(Seconds{0.010}, Seconds{0}, [&] { cancelledFired = true; });
    // Both ways of cancelling are covered: an explicit reset, and overwriting the Registration
    // with an empty one.
    cancelled.reset();
    alsoCancelled = Registration();
    auto end = loop.at(loop.now() + Seconds{0.050}, Seconds{0}, [&] { loop.quit(); });
    runBounded(loop);
    EXPECT_FALSE(cancelledFired);
}

// run() waits for timers through epoll's time-out, a host's event loop through the loop's
// descriptor; a timer set while one of them waits must wake the other as well.
TEST(EpollMainLoop, TimersWakeAHostPollingTheDescriptorAfterRunReturned) {
    EpollMainLoop loop;
    int fired = 0;
    auto pending = loop.at(loop.now() + Seconds{0.100}, Seconds{0}, [&] { ++fired; });
    // Ends run() after about 10 ms, while the 100 ms timer is still pending.
    auto quitSoon = loop.repeating(Seconds{0.010}, Seconds{0}, [&] { loop.quit(); });
    runBounded(loop);
    quitSoon.reset();
    EXPECT_EQ(fired, 0);

    const auto start = std::chrono::steady_clock::now();
    while (fired == 0 && std::chrono::steady_clock::now() - start < 2s) {
        // Plays the host: it waits on the loop's descriptor alone and dispatches when that turns
        // readable. A time-out or error leaves the while loop, and fired, still 0, then fails the
        // test.
        pollfd ready{loop.descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, 2000) <= 0) break;
        loop.dispatchReady();
    }
    EXPECT_EQ(fired, 1);
    // Counted from after run() returned, so about 90 ms of the 100 remain; 80 allows for a late
    // start.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);
}

TEST(EpollMainLoop, WorkPostedFromOtherThreadsRunsOnTheLoopInOrder) {
    EpollMainLoop loop;
    constexpr int jobs = 1000;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    // Posting may begin before run() does, so early jobs have to be kept until the loop starts.
    // The vectors need no lock as long as every job runs on the loop's thread, which the thread
    // ids confirm.
    std::thread poster([&] {
        for (int i = 0; i < jobs; ++i) {
            loop.post([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        // Posted rather than called directly, so it queues behind the thousand jobs instead of
        // ending the run ahead of them.
        loop.post([&] { loop.quit(); });
    });
    EXPECT_EQ(runBounded(loop), 0);
    poster.join();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(jobs));
    for (int i = 0; i < jobs; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (const auto& thread : threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(EpollMainLoop, RunAndWaitReturnsAfterTheJobRanOnTheLoop) {
    EpollMainLoop loop;
    std::thread::id ranOn;
    bool ranBeforeReturn = false;
    std::thread caller([&] {
        loop.runAndWait([&] { ranOn = std::this_thread::get_id(); });
        // A default id stands for no thread, so ranOn would still equal it had runAndWait returned
        // before the job ran.
        ranBeforeReturn = ranOn != std::thread::id{};
        loop.post([&] { loop.quit(); });
    });
    runBounded(loop);
    caller.join();
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // On the loop's own thread it runs at once instead of waiting for itself.
    bool ranInline = false;
    // Posted so that runAndWait is called from the loop's own thread. This also runs the same loop
    // a second time after a quit.
    loop.post([&] {
        loop.runAndWait([&] { ranInline = true; });
        EXPECT_TRUE(ranInline);
        loop.quit();
    });
    runBounded(loop);
}

TEST(EpollMainLoop, QuitFromAnotherThreadEndsRun) {
    EpollMainLoop loop;
    std::thread quitter([&] {
        // Gives run() time to start waiting, so that quit() has to wake it.
        std::this_thread::sleep_for(20ms);
        loop.quit();
    });
    EXPECT_EQ(runBounded(loop), 0);
    quitter.join();
}

TEST(EpollMainLoop, TerminationSignalsEndRun) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EpollMainLoop loop;
        // From another thread, as a signal from outside the process could arrive on any.
        std::thread sender([signal] {
            std::this_thread::sleep_for(20ms);
            ::kill(::getpid(), signal);
        });
        EXPECT_EQ(runBounded(loop), signal);
        sender.join();
    }
}

TEST(EpollMainLoop, WatchesADescriptorUntilCancelled) {
    EpollMainLoop loop;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const FileDescriptor readEnd(ends[0]);
    const FileDescriptor writeEnd(ends[1]);

    std::string received;
    Registration watch = loop.watchReadable(readEnd.get(), [&] {
        char buffer[16];
        const ssize_t count = ::read(readEnd.get(), buffer, sizeof buffer);
        if (count > 0) received.append(buffer, static_cast<std::size_t>(count));
        // Quits only once all four bytes are in, so the text may arrive over several reads.
        if (received == "ping") loop.quit();
    });
    ASSERT_TRUE(watch);
    std::thread writer([&] { ASSERT_EQ(::write(writeEnd.get(), "ping", 4), 4); });
    runBounded(loop);
    writer.join();
    EXPECT_EQ(received, "ping");

    watch.reset();
    // Leaves the pipe readable with nobody watching. A watch still alive would turn received into
    // "pingmore" within the 50 ms.
    ASSERT_EQ(::write(writeEnd.get(), "more", 4), 4);
    auto end = loop.at(loop.now() + Seconds{0.050}, Seconds{0}, [&] { loop.quit(); });
    runBounded(loop);
    EXPECT_EQ(received, "ping");
}

}  // namespace
}  // namespace tovo
