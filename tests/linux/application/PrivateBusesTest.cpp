// The application process on private system and session buses, with python-dbusmock standing in
// for logind and the desktop's screensaver service.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HeadlessApplicationFixture.h"
#include "core/model/HistoryStore.h"
#include "linux/services/QuietWindow.h"
#include "linux/services/ServiceTesting.h"
#include "platform/linux/LogindSleepWatch.h"
#include "platform/linux/ScreenSaverInhibitor.h"
#include "support/ProcessStatus.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;
using testing::Inhibitor;
using testing::MockService;
using testing::PrivateBus;
using testing::RecordedCall;

double secondsOf(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

class ApplicationOnPrivateBuses : public HeadlessApplication {
protected:
    void SetUp() override {
        HeadlessApplication::SetUp();
        environment["DBUS_SYSTEM_BUS_ADDRESS"] = systemBus.address();
        environment["DBUS_SESSION_BUS_ADDRESS"] = sessionBus.address();
    }

    bool awaitInhibitors(const std::vector<Inhibitor>& expected) {
        return testing::waitUntil([&] { return testing::listInhibitors(logind) == expected; },
                                  [] { std::this_thread::sleep_for(10ms); });
    }

    // Until the processes have ended the work of what came before: the keep-awake child has
    // gone or started its waiter, the bus replies are in. Under load that takes longer than any
    // fixed delay would allow.
    bool awaitQuiet(const std::vector<pid_t>& processes) {
        return testing::settles(
            [&] { return test::contextSwitches(processes); },
            [](std::chrono::milliseconds span) { std::this_thread::sleep_for(span); });
    }

    // The context switches of the processes over a window of a few seconds, with the window
    // measured again when the clock was set during it; nothing when it was set every time.
    static std::optional<long> wakeupsInWindow(const std::vector<pid_t>& processes) {
        return testing::countWhileNobodySetsTheClock([&] {
            const long before = test::contextSwitches(processes);
            std::this_thread::sleep_for(3s);
            return test::contextSwitches(processes) - before;
        });
    }

    // What the store file holds now; a missing or unreadable file fails the test.
    History storedHistory() const {
        const auto read = storefile::read(storePath);
        if (!read.contents) {
            ADD_FAILURE() << "no store at " << storePath;
            return {};
        }
        auto contents = decodeStore(*read.contents);
        if (!contents.history) {
            ADD_FAILURE() << "no history in " << *read.contents;
            return {};
        }
        return *contents.history;
    }

    const std::vector<Inhibitor> delayLock{{"sleep", "Tovo", LogindSleepWatch::why, "delay"}};
    PrivateBus systemBus{PrivateBus::Kind::system};
    PrivateBus sessionBus{PrivateBus::Kind::session};
    MockService logind = MockService::fromTemplate(
        systemBus, "logind", "", "org.freedesktop.login1", "/org/freedesktop/login1");
};

struct SleepCase {
    const char* name;
    // Turned off before the wake arrives, as an agent's last release may come in first.
    bool turnedOffAsleep;
};

void PrintTo(const SleepCase& sleepCase, std::ostream* out) {
    *out << sleepCase.name;
}

class SleepInASession : public ApplicationOnPrivateBuses,
                        public ::testing::WithParamInterface<SleepCase> {
protected:
    void SetUp() override {
        ApplicationOnPrivateBuses::SetUp();
        // Every save takes a quarter second, so one that came after the lock went would be
        // seen missing.
        environment["LD_PRELOAD"] = TOVO_SLOW_RENAME;
    }
};

TEST_P(SleepInASession, CountsNoTimeAsleepAndWritesTheStoreBeforeSleep) {
    // Short enough for a quick test; each interval is longer than the tolerance, so counting
    // time asleep or missing time awake cannot pass for lateness on a loaded machine.
    constexpr auto awakeBefore = 2s;
    constexpr auto asleep = 3s;
    constexpr auto awakeAfter = 2s;
    constexpr double tolerance = 1.5;
    const bool turnedOffAsleep = GetParam().turnedOffAsleep;

    start();
    ASSERT_TRUE(awaitInhibitors(delayLock));
    const auto sessionBegan = std::chrono::steady_clock::now();
    ASSERT_TRUE(send(ControlRequest::turnOn()).on);

    std::this_thread::sleep_for(awakeBefore);
    const auto sleepBegan = std::chrono::steady_clock::now();
    testing::emitPrepareForSleep(logind, true);
    // The lock goes only after the save, so once it is gone the file holds the time so far.
    ASSERT_TRUE(awaitInhibitors({}));
    const History beforeSleep = storedHistory();
    EXPECT_EQ(beforeSleep.sessionCount, 1);
    EXPECT_NEAR(beforeSleep.allTimeTotal().count(), secondsOf(sleepBegan - sessionBegan),
                tolerance);

    std::this_thread::sleep_for(asleep);
    if (turnedOffAsleep) {
        EXPECT_FALSE(send(ControlRequest::turnOff()).on);
    }
    const auto woke = std::chrono::steady_clock::now();
    testing::emitPrepareForSleep(logind, false);
    ASSERT_TRUE(awaitInhibitors(delayLock));
    // Sleep by itself leaves the session running.
    EXPECT_EQ(status().on, !turnedOffAsleep);

    std::this_thread::sleep_for(awakeAfter);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(terminate(), 0);

    // Every day's total, so that a run across midnight adds up the same.
    double awake = secondsOf(sleepBegan - sessionBegan);
    if (!turnedOffAsleep) awake += secondsOf(stopped - woke);
    const History history = storedHistory();
    EXPECT_EQ(history.sessionCount, 1);
    EXPECT_NEAR(history.allTimeTotal().count(), awake, tolerance);
    EXPECT_NEAR(history.lastSessionDuration.count(), awake, tolerance);
}

INSTANTIATE_TEST_SUITE_P(OnPrivateBuses, SleepInASession,
                         ::testing::Values(SleepCase{"RunningOnAfterWaking", false},
                                           SleepCase{"TurnedOffAsleep", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

std::vector<RecordedCall> inhibitionCalls(MockService& screenSaver) {
    std::vector<RecordedCall> calls;
    for (auto& call : screenSaver.calls()) {
        // The activity pulse goes to the same service.
        if (call.method != "SimulateUserActivity") calls.push_back(std::move(call));
    }
    return calls;
}

TEST_F(ApplicationOnPrivateBuses, SIGTERMGivesTheDisplayInhibitionBack) {
    struct Case {
        const char* name;
        // Otherwise SIGTERM follows the switch at once, while the cookie may still be on its
        // way.
        bool awaitInhibit;
    };
    for (const Case testCase :
         {Case{"once the inhibition is recorded", true}, Case{"right after turning on", false}}) {
        SCOPED_TRACE(testCase.name);
        constexpr const char* name = "org.freedesktop.ScreenSaver";
        MockService screenSaver =
            MockService::bare(sessionBus, name, "/org/freedesktop/ScreenSaver", name);
        screenSaver.addMethod(name, "Inhibit", "ss", "u", "ret = 4711");
        screenSaver.addMethod(name, "UnInhibit", "u", "", "");
        screenSaver.addMethod(name, "SimulateUserActivity", "", "", "");

        start();
        ASSERT_TRUE(send(ControlRequest::turnOn()).on);
        if (testCase.awaitInhibit) {
            ASSERT_TRUE(testing::waitUntil([&] { return !inhibitionCalls(screenSaver).empty(); },
                                           [] { std::this_thread::sleep_for(10ms); }));
        }
        EXPECT_EQ(terminate(), 0);

        EXPECT_TRUE(testing::waitUntil([&] { return inhibitionCalls(screenSaver).size() >= 2; },
                                       [] { std::this_thread::sleep_for(10ms); }));
        const auto calls = inhibitionCalls(screenSaver);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].method, "Inhibit");
        EXPECT_EQ(calls[0].arguments,
                  (std::vector<std::string>{"Tovo", ScreenSaverInhibitor::reason}));
        EXPECT_EQ(calls[1].method, "UnInhibit");
        EXPECT_EQ(calls[1].arguments, std::vector<std::string>{"4711"});
    }
}

TEST_F(ApplicationOnPrivateBuses, MakesNoWakeupsWhileOffWithEveryServicePresent) {
    MockService upower =
        MockService::fromTemplate(systemBus, "upower", R"({"OnBattery": true})",
                                  "org.freedesktop.UPower", "/org/freedesktop/UPower");
    upower.callMock(upower.path(), "org.freedesktop.DBus.Mock", "AddDischargingBattery",
                    [](sd_bus_message* call) {
                        sd_bus_message_append(call, "ssdx", "BAT0", "Battery", 50.0, int64_t{600});
                    });
    MockService timedated = MockService::fromTemplate(
        systemBus, "timedated", "", "org.freedesktop.timedate1", "/org/freedesktop/timedate1");
    constexpr const char* name = "org.freedesktop.ScreenSaver";
    MockService screenSaver =
        MockService::bare(sessionBus, name, "/org/freedesktop/ScreenSaver", name);
    screenSaver.addMethod(name, "SimulateUserActivity", "", "", "");

    start();
    ASSERT_TRUE(awaitInhibitors(delayLock));
    // A session and its end leave nothing ticking behind.
    ASSERT_TRUE(send(ControlRequest::turnOn()).on);
    ASSERT_FALSE(send(ControlRequest::turnOff()).on);
    ASSERT_TRUE(awaitQuiet({application}));

    // A timer of a second or more would fire in this window; bus traffic would wake it too.
    const auto wakeups = wakeupsInWindow({application});
    if (!wakeups) GTEST_SKIP() << "the system clock was set during every window";
    EXPECT_EQ(*wakeups, 0);
    EXPECT_EQ(terminate(), 0);
}

// The real systemd-inhibit holding its block through logind's stand-in.
class KeepAwakeOnPrivateBuses : public ApplicationOnPrivateBuses {
protected:
    void SetUp() override {
        ApplicationOnPrivateBuses::SetUp();
        environment["PATH"] = "/usr/bin:/bin";
    }

    // Until Tovo, systemd-inhibit and its waiter run.
    bool awaitTree(std::vector<pid_t>& tree) {
        return testing::waitUntil(
            [&] {
                tree = test::processTree(application);
                return tree.size() == 3U;
            },
            [] { std::this_thread::sleep_for(10ms); }, 15s);
    }

    const std::vector<Inhibitor> blockHeld{
        delayLock[0], {"idle:sleep", "Tovo", "Tovo is keeping this computer awake", "block"}};
};

TEST_F(KeepAwakeOnPrivateBuses, MakesNoWakeupsWhileOnThroughoutItsProcessTree) {
    start();
    ASSERT_TRUE(awaitInhibitors(delayLock));
    ASSERT_TRUE(send(ControlRequest::turnOn()).on);
    ASSERT_TRUE(awaitInhibitors(blockHeld));
    // Tovo, systemd-inhibit and the waiter, which systemd-inhibit starts after taking the block.
    std::vector<pid_t> tree;
    ASSERT_TRUE(awaitTree(tree));
    ASSERT_TRUE(awaitQuiet(tree));

    // A waiter that polled would wake every second.
    const auto wakeups = wakeupsInWindow(tree);
    if (!wakeups) GTEST_SKIP() << "the system clock was set during every window";
    EXPECT_EQ(*wakeups, 0);
    EXPECT_EQ(test::processTree(application), tree);
    EXPECT_EQ(terminate(), 0);
    EXPECT_TRUE(awaitInhibitors({}));
}

TEST_F(KeepAwakeOnPrivateBuses, AKilledSystemdInhibitIsStartedAgainAndTheBlockComesBack) {
    start();
    ASSERT_TRUE(awaitInhibitors(delayLock));
    ASSERT_TRUE(send(ControlRequest::turnOn()).on);
    ASSERT_TRUE(awaitInhibitors(blockHeld));
    std::vector<pid_t> tree;
    ASSERT_TRUE(awaitTree(tree)) << "Tovo, systemd-inhibit and its waiter";
    ASSERT_EQ(kill(tree[1], SIGKILL), 0);

    // The block goes with the process at once, but Tovo learns of the end only once the process
    // is reaped, later on a loaded machine; the failure then stays for the second before the
    // next start and the two that start takes to be trusted.
    std::optional<std::string> failure;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            failure = status().keepAwakeFailure;
            return failure.has_value();
        },
        [] { std::this_thread::sleep_for(10ms); }, 15s));
    EXPECT_EQ(failure, "systemd-inhibit was killed by signal 9 (Killed)");
    EXPECT_TRUE(status().on);
    ASSERT_TRUE(testing::waitUntil([&] { return testing::listInhibitors(logind) == blockHeld; },
                                   [] { std::this_thread::sleep_for(10ms); }, 15s));
    EXPECT_TRUE(testing::waitUntil([&] { return !status().keepAwakeFailure; },
                                   [] { std::this_thread::sleep_for(20ms); }, 15s));
    EXPECT_EQ(terminate(), 0);
}

}  // namespace
}  // namespace tovo
