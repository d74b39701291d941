/*
 * Checks the sleep, time-zone and clock watches against outside behaviour: the first two listen to
 * mock services on a private system bus, the last to the machine's real clock. The D-Bus tests
 * start the bus, then the mock, then the connection, and have no main loop, so they pump the
 * connection until an expected state appears or a time limit passes. The clock test polls the
 * watch's descriptor itself and allows for clock sets made by others.
 */
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <poll.h>

#include <gtest/gtest.h>

#include "QuietWindow.h"
#include "ServiceTesting.h"
#include "platform/linux/ClockChangeWatch.h"
#include "platform/linux/LogindSleepWatch.h"
#include "platform/linux/TimezoneWatch.h"
#include "support/FakePorts.h"

namespace tovo {
namespace {

using testing::Inhibitor;
using testing::MockService;
using testing::PrivateBus;

class LogindTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Members are built before SetUp runs, so DBUS_SYSTEM_BUS_ADDRESS already names the
        // private bus here. A failure ends the test before its body can use the null connection.
        auto opened = BusConnection::open(BusConnection::Kind::system, log);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BusConnection>>(opened));
        connection = std::move(std::get<std::unique_ptr<BusConnection>>(opened));
    }

    std::vector<Inhibitor> inhibitors() { return testing::listInhibitors(logind); }

    void prepareForSleep(bool sleeping) { testing::emitPrepareForSleep(logind, sleeping); }

    bool pumpUntil(const std::function<bool()>& condition) {
        return testing::waitUntil(condition, [&] { testing::pump(*connection); });
    }

    // The declaration order matters: the mock needs a running bus. Teardown runs in reverse, so
    // the connection goes before the log it was opened with, and the bus goes last.
    PrivateBus systemBus{PrivateBus::Kind::system};
    MockService logind = MockService::fromTemplate(
        systemBus, "logind", "", "org.freedesktop.login1", "/org/freedesktop/login1");
    test::FakeSystemLog log;
    std::unique_ptr<BusConnection> connection;
};

TEST_F(LogindTest, TheDelayLockIsHeldWhileAwakeAndGivenUpOnlyAfterTheSave) {
    const std::vector<Inhibitor> delayLock{{"sleep", "Tovo", LogindSleepWatch::why, "delay"}};
    std::vector<std::string> events;
    std::vector<Inhibitor> heldDuringSave;
    LogindSleepWatch watch(
        *connection, log,
        [&] {
            events.push_back("willSleep");
            // Asked from inside the callback, so the list shows whether the lock is still in place
            // at the moment the application would be saving.
            heldDuringSave = inhibitors();
        },
        [&] { events.push_back("didWake"); });
    ASSERT_TRUE(pumpUntil([&] { return watch.holdsDelayLock(); }));
    EXPECT_EQ(inhibitors(), delayLock);

    prepareForSleep(true);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(heldDuringSave, delayLock);
    // Checked without waiting: events is looked at between pumps, so the dispatch that ran
    // willSleep has returned by now.
    EXPECT_FALSE(watch.holdsDelayLock());
    // The mock's own list is polled, because it drops the entry only once it notices the closed
    // descriptor.
    EXPECT_TRUE(pumpUntil([&] { return inhibitors().empty(); }));

    prepareForSleep(false);
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"willSleep", "didWake"}));
    // Waking has to take a fresh lock, or the next sleep would not wait for the save.
    ASSERT_TRUE(pumpUntil([&] { return watch.holdsDelayLock(); }));
    EXPECT_EQ(inhibitors(), delayLock);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LogindTest, WithoutLogindTovoRunsOnAndSaysSoOnce) {
    // Stopped before the watch exists, so its request finds no owner of the name. The private bus
    // activates nothing, hence the ServiceUnknown error expected below.
    logind.stop();
    int wakes = 0;
    LogindSleepWatch watch(
        *connection, log, [] {}, [&] { ++wakes; });
    ASSERT_TRUE(pumpUntil([&] { return !log.lines().empty(); }));
    EXPECT_FALSE(watch.holdsDelayLock());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("tovo: no sleep delay lock from logind"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("ServiceUnknown"), std::string::npos) << log.lines()[0];
}

TEST(TimezoneWatchTest, ReportsANewTimeZoneAndNoOtherSetting) {
    PrivateBus systemBus{PrivateBus::Kind::system};
    MockService timedated = MockService::fromTemplate(
        systemBus, "timedated", "", "org.freedesktop.timedate1", "/org/freedesktop/timedate1");
    test::FakeSystemLog log;
    auto opened = BusConnection::open(BusConnection::Kind::system, log);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BusConnection>>(opened));
    auto& connection = *std::get<std::unique_ptr<BusConnection>>(opened);
    int changes = 0;
    TimezoneWatch watch(connection, [&] { ++changes; });
    // Let the match reach the bus before anything changes.
    for (int turn = 0; turn < 5; ++turn)
        testing::pump(connection);

    auto call = [&](const char* method, const std::function<void(sd_bus_message*)>& append) {
        timedated.callMock(timedated.path(), "org.freedesktop.timedate1", method, append);
    };
    // The unrelated setting is changed first. Were it reported too, changes would end at 2 instead
    // of 1.
    call("SetNTP", [](sd_bus_message* m) { sd_bus_message_append(m, "bb", 0, 0); });
    call("SetTimezone",
         [](sd_bus_message* m) { sd_bus_message_append(m, "sb", "Europe/Zurich", 0); });
    ASSERT_TRUE(
        testing::waitUntil([&] { return changes > 0; }, [&] { testing::pump(connection); }));
    // Extra turns give a second, unwanted report time to arrive before the count is checked.
    for (int turn = 0; turn < 5; ++turn)
        testing::pump(connection);
    EXPECT_EQ(changes, 1);
}

TEST(ClockChangeWatchTest, ReportsASetClockAndNothingElse) {
    // Anyone may set the clock meanwhile (NTP, another test): a detector armed before the watch
    // is armed sees every set the watch can see, so a wakeup it did not see is the watch's fault.
    auto sets = std::make_unique<testing::ClockSetDetector>();
    int changes = 0;
    int expected = 0;
    ClockChangeWatch watch([&] { ++changes; });
    ASSERT_GE(watch.fd(), 0);
    pollfd readable{watch.fd(), POLLIN, 0};
    // Whether the watch stays quiet for a moment, taking the sets of others as they come.
    auto staysQuiet = [&] {
        // A poll that times out after 50 ms means quiet. A wakeup is excused only if the detector
        // saw a set as well; it then counts as an expected change and the wait starts over. With
        // one foreign set, changes and expected both become 1 and the second attempt can return
        // true. Three wakeups in a row give false.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (::poll(&readable, 1, 50) == 0) return true;
            if (!sets->clockWasSet()) return false;
            // Renewed before onReadable, so that no set falls between the new detector and the
            // watch.
            sets = std::make_unique<testing::ClockSetDetector>();
            watch.onReadable();
            EXPECT_EQ(changes, ++expected);
        }
        return false;
    };
    ASSERT_TRUE(staysQuiet()) << "the watch woke without a clock change";

    // Setting the clock to what it reads counts as a change and moves it by microseconds.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Without the privilege only the quiet half above is tested, and the rest is skipped.
    if (::clock_settime(CLOCK_REALTIME, &now) != 0) {
        GTEST_SKIP() << "setting the clock needs CAP_SYS_TIME: " << std::strerror(errno);
    }
    // Round one consumes the set made just above, round two the one made at the end of round one.
    // A watch that fires only once would time out in the second poll.
    for (int change = 1; change <= 2; ++change) {
        ASSERT_EQ(::poll(&readable, 1, 2000), 1);
        sets = std::make_unique<testing::ClockSetDetector>();
        watch.onReadable();
        EXPECT_EQ(changes, ++expected);
        ASSERT_TRUE(staysQuiet()) << "the watch was not armed again";
        ::clock_gettime(CLOCK_REALTIME, &now);
        ::clock_settime(CLOCK_REALTIME, &now);
    }
}

}  // namespace
}  // namespace tovo
