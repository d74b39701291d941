/*
 * Checks the screen saver inhibitor and the activity pulse against a mock of
 * org.freedesktop.ScreenSaver on a private session bus. The mock runs in its own process and
 * records what it is called with, so a test acts, pumps the connection until the expected calls or
 * log lines turn up, and then compares arguments. A test decides what the desktop can do by
 * starting the mock before the object under test, after it, or not at all.
 */
#include <thread>

#include <gtest/gtest.h>

#include "ServiceTesting.h"
#include "platform/linux/DisplayKeepAwakeLauncher.h"
#include "platform/linux/LinuxActivityPulse.h"
#include "platform/linux/ScreenSaverInhibitor.h"
#include "support/FakePorts.h"

namespace tovo {
namespace {

using testing::MockService;
using testing::PrivateBus;
using testing::RecordedCall;
using namespace std::chrono_literals;

constexpr const char* screenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";

// Keeps order and duplicates, so comparing the result with a list checks the sequence and the
// number of calls together.
std::vector<std::string> methods(const std::vector<RecordedCall>& calls) {
    std::vector<std::string> names;
    for (const auto& call : calls)
        names.push_back(call.method);
    return names;
}

class ScreenSaverTest : public ::testing::Test {
protected:
    // The bus address comes from the environment variable that PrivateBus sets in its constructor;
    // members are constructed before SetUp runs, so it is there by now. A fatal failure here keeps
    // the test body from running with a null connection.
    void SetUp() override {
        auto opened = BusConnection::open(BusConnection::Kind::session, log);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BusConnection>>(opened))
            << std::get<std::string>(opened);
        connection = std::move(std::get<std::unique_ptr<BusConnection>>(opened));
    }

    // Inhibit hands out the fixed cookie 1234, which the tests look for again as the argument of
    // UnInhibit. The parameter is Python code that the mock runs for SimulateUserActivity: empty
    // lets the call succeed, a raise makes it fail.
    MockService startScreenSaver(const std::string& simulateUserActivity = "") {
        auto service = MockService::bare(sessionBus, screenSaver, screenSaverPath, screenSaver);
        service.addMethod(screenSaver, "Inhibit", "ss", "u", "ret = 1234");
        service.addMethod(screenSaver, "UnInhibit", "u", "", "");
        service.addMethod(screenSaver, "SimulateUserActivity", "", "", simulateUserActivity);
        return service;
    }

    // Pumps the connection until the service has recorded calls with these methods.
    bool awaitCalls(MockService& service, const std::vector<std::string>& expected) {
        // The lists must be equal, so a surplus call makes the wait run to its limit and fail
        // instead of passing unnoticed.
        return testing::waitUntil([&] { return methods(service.calls()) == expected; },
                                  [&] { testing::pump(*connection); });
    }

    // Members are destroyed in reverse order: the connection goes first, then the log it was
    // opened with, and the bus last.
    PrivateBus sessionBus{PrivateBus::Kind::session};
    test::FakeSystemLog log;
    std::unique_ptr<BusConnection> connection;
};

TEST_F(ScreenSaverTest, TheDisplayIsInhibitedExactlyWhileASessionRuns) {
    MockService service = startScreenSaver();
    ScreenSaverInhibitor inhibitor(*connection, log);
    test::FakeKeepAwakeLauncher child;
    DisplayKeepAwakeLauncher launcher(child, inhibitor);

    auto launched = launcher.launch(42, {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(launched));
    ASSERT_TRUE(awaitCalls(service, {"Inhibit"}));
    EXPECT_EQ(service.calls()[0].arguments,
              (std::vector<std::string>{"Tovo", ScreenSaverInhibitor::reason}));

    // One terminate has to end the child and also give up the inhibition. The fake child shows it
    // at once, but UnInhibit travels over the bus and has to be awaited.
    std::get<std::unique_ptr<KeepAwakeProcess>>(launched)->terminate();
    EXPECT_TRUE(child.launches().at(0).terminated);
    ASSERT_TRUE(awaitCalls(service, {"Inhibit", "UnInhibit"}));
    EXPECT_EQ(service.calls()[1].arguments, std::vector<std::string>{"1234"});
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ScreenSaverTest, ASessionEndedBeforeTheCookieArrivesStillGivesItBack) {
    MockService service = startScreenSaver();
    ScreenSaverInhibitor inhibitor(*connection, log);
    // Nothing has pumped the connection yet, so the cookie cannot have been handled when the
    // registration is reset. UnInhibit needs that cookie and can only follow during the pumping
    // below.
    inhibitor.inhibit().reset();
    ASSERT_TRUE(awaitCalls(service, {"Inhibit", "UnInhibit"}));
    EXPECT_EQ(service.calls()[1].arguments, std::vector<std::string>{"1234"});
}

TEST_F(ScreenSaverTest, StoppingTheApplicationGivesBackEveryInhibition) {
    struct Case {
        const char* name;
        bool cookieArrived;
        bool sessionEnded;
    };
    const Case cases[] = {
        {"held, with its cookie", true, false},
        {"held, cookie on its way", false, false},
        {"ended by the stop, cookie on its way", false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new mock for each case starts with an empty record; the previous one was ended when
        // its loop turn finished, which freed the bus name.
        MockService service = startScreenSaver();
        // Each case destroys its connection, so it opens one of its own and leaves the fixture's
        // alone.
        auto opened = BusConnection::open(BusConnection::Kind::session, log);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BusConnection>>(opened));
        auto own = std::move(std::get<std::unique_ptr<BusConnection>>(opened));
        auto inhibitor = std::make_unique<ScreenSaverInhibitor>(*own, log);
        Registration held = inhibitor->inhibit();
        if (testCase.cookieArrived) {
            // The mock's record shows that the call arrived, not that the reply has been read
            // here, hence the extra turns afterwards.
            ASSERT_TRUE(testing::waitUntil([&] { return !service.calls().empty(); },
                                           [&] { testing::pump(*own); }));
            // Let the reply with the cookie in.
            for (int turn = 0; turn < 5; ++turn)
                testing::pump(*own);
        }
        if (testCase.sessionEnded) held.reset();

        // The inhibitor goes before the connection it refers to. Nothing pumps this connection any
        // more, so UnInhibit has to get out while these two are being destroyed.
        inhibitor.reset();
        own.reset();
        // Waits for two calls or more, so that a third one is reported by the comparison below and
        // not as a timeout.
        EXPECT_TRUE(testing::waitUntil([&] { return service.calls().size() >= 2; },
                                       [] { std::this_thread::sleep_for(10ms); }));
        const auto calls = service.calls();
        EXPECT_EQ(methods(calls), (std::vector<std::string>{"Inhibit", "UnInhibit"}));
        // The expectation above does not stop the test, so the size is checked again before
        // indexing.
        if (calls.size() == 2) {
            EXPECT_EQ(calls[1].arguments, std::vector<std::string>{"1234"});
        }
    }
}

TEST_F(ScreenSaverTest, AFailedChildTakesNoInhibition) {
    MockService service = startScreenSaver();
    ScreenSaverInhibitor inhibitor(*connection, log);
    test::FakeKeepAwakeLauncher child;
    child.failWith("No such file or directory");
    DisplayKeepAwakeLauncher launcher(child, inhibitor);

    EXPECT_EQ(launcher.launch(42, {}),
              KeepAwakeLauncher::Result(LaunchFailure{"No such file or directory"}));
    // An absent call cannot be awaited. Five turns, each waiting up to 20 ms, give a stray Inhibit
    // about 100 ms to show up.
    for (int turn = 0; turn < 5; ++turn)
        testing::pump(*connection);
    EXPECT_TRUE(service.calls().empty());
}

TEST_F(ScreenSaverTest, WithoutTheServiceSessionsRunAndTheAbsenceIsLoggedOnce) {
    ScreenSaverInhibitor inhibitor(*connection, log);
    test::FakeKeepAwakeLauncher child;
    DisplayKeepAwakeLauncher launcher(child, inhibitor);
    for (int session = 0; session < 2; ++session) {
        auto launched = launcher.launch(42, {});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(launched));
        ASSERT_TRUE(testing::waitUntil([&] { return !log.lines().empty(); },
                                       [&] { testing::pump(*connection); }));
        std::get<std::unique_ptr<KeepAwakeProcess>>(launched)->terminate();
    }
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind from position 0 gives 0 only when the line starts with this text; the rest of the
    // bus's message is left open.
    EXPECT_EQ(log.lines()[0].rfind("tovo: cannot keep the display on: "
                                   "org.freedesktop.DBus.Error.ServiceUnknown",
                                   0),
              0u)
        << log.lines()[0];
}

TEST_F(ScreenSaverTest, WithoutXTheDesktopsSimulatedActivityIsThePulse) {
    MockService service = startScreenSaver();
    LinuxActivityPulse pulse(nullptr, "no X display", connection.get(), log);
    EXPECT_TRUE(pulse.hasChannel());
    pulse.post();
    // The record must hold two calls after a single post; one fewer or one more fails the wait.
    ASSERT_TRUE(awaitCalls(service, {"SimulateUserActivity", "SimulateUserActivity"}));
    EXPECT_TRUE(pulse.hasChannel());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ScreenSaverTest, ADesktopThatDoesNotSimulateActivityGivesNoChannel) {
    // The method exists but raises a named D-Bus error, which is a different case from a service
    // that is not there.
    MockService service = startScreenSaver("raise dbus.exceptions.DBusException('not supported', "
                                           "name='org.freedesktop.DBus.Error.NotSupported')");
    LinuxActivityPulse pulse(nullptr, "not an X11 session", connection.get(), log);
    // Asked before any pumping, so the refusal must already be known once the pulse is
    // constructed.
    EXPECT_FALSE(pulse.hasChannel());
    pulse.post();
    for (int turn = 0; turn < 5; ++turn)
        testing::pump(*connection);
    EXPECT_FALSE(pulse.hasChannel());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "tovo: no channel for the activity pulse: not an X11 session; "
              "org.freedesktop.ScreenSaver: org.freedesktop.DBus.Error.NotSupported: not "
              "supported");
}

TEST_F(ScreenSaverTest, TheChannelFollowsAServiceThatStartsAfterTovo) {
    LinuxActivityPulse pulse(nullptr, "no X display", connection.get(), log);
    EXPECT_FALSE(pulse.hasChannel());
    // The same pulse lives through the start of the service, and pumping lets the news reach it.
    MockService service = startScreenSaver();
    EXPECT_TRUE(testing::waitUntil([&] { return pulse.hasChannel(); },
                                   [&] { testing::pump(*connection); }));
}

TEST(ActivityPulseWithoutChannelsTest, HasNoChannelAndSaysWhyOnce) {
    test::FakeSystemLog log;
    // With neither a display nor a connection no fixture is needed. Two posts must still leave a
    // single log line.
    LinuxActivityPulse pulse(nullptr, "no X display", nullptr, log);
    pulse.post();
    EXPECT_FALSE(pulse.hasChannel());
    pulse.post();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tovo: no channel for the activity pulse: no X "
                                                    "display; org.freedesktop.ScreenSaver: no "
                                                    "session bus"});
}

}  // namespace
}  // namespace tovo
