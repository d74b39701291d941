/*
 * Runs the Linux services as a whole on a real epoll loop, against mocked logind, UPower and
 * screensaver services on private buses, or without a bus. The services get the loop through
 * CountingLoop, which counts their timers and wake-ups, while the tests drive the underlying loop
 * with runUntil and runFor. What a session took and gave back is then read from the mocks: the
 * inhibitors logind lists and the calls the screensaver recorded. Tests with all the mocks first
 * wait for the sleep delay lock, because replies arrive only while the loop runs.
 */
#include "platform/linux/LinuxServices.h"

#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "QuietWindow.h"
#include "ServiceTesting.h"
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"
#include "linux/platform/LoopTesting.h"
#include "platform/linux/LinuxSystemEvents.h"
#include "support/FakePorts.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;
using test::TemporaryFolder;
using testing::MockService;
using testing::PrivateBus;

// The application's loop as the adapters see it, counting what they ask of it: every timer,
// and every time one of their descriptors wakes the loop.
class CountingLoop final : public MainLoop {
public:
    explicit CountingLoop(EpollMainLoop& loop) : loop_(loop) {}

    Date now() const override { return loop_.now(); }
    Calendar calendar() const override { return loop_.calendar(); }
    void post(std::function<void()> work) override { loop_.post(std::move(work)); }
    Registration repeating(Seconds interval, Seconds tolerance,
                           std::function<void()> action) override {
        repeatingIntervals.push_back(interval);
        // Kept as a copy, before the original is moved into the loop, so that a test can call a
        // poll by hand instead of waiting for its interval.
        repeatingActions.push_back(action);
        ++activeTimers;
        return counted(loop_.repeating(interval, tolerance, std::move(action)));
    }
    // The count falls when the registration ends, not when the timer fires: a one-shot that has
    // fired still counts as active while its registration is held.
    Registration at(Date date, Seconds tolerance, std::function<void()> action) override {
        ++oneShots;
        ++activeTimers;
        return counted(loop_.at(date, tolerance, std::move(action)));
    }
    Registration watchReadable(int fd, std::function<void()> onReadable) override {
        // The wrapper holds this, so the CountingLoop must outlive the registrations it hands out.
        // Timers and writable descriptors do not add to wakeups.
        return loop_.watchReadable(fd, [this, onReadable = std::move(onReadable)] {
            ++wakeups;
            onReadable();
        });
    }
    Registration watchWritable(int fd, std::function<void()> onWritable) override {
        return loop_.watchWritable(fd, std::move(onWritable));
    }

    std::vector<Seconds> repeatingIntervals;
    std::vector<std::function<void()>> repeatingActions;
    int oneShots = 0;
    int activeTimers = 0;
    int wakeups = 0;

private:
    // The loop's own registration is kept inside the cancel function of a new one. Ending the new
    // one lowers the count and cancels the real timer in the same step.
    Registration counted(Registration timer) {
        auto shared = std::make_shared<Registration>(std::move(timer));
        return Registration([this, shared] {
            --activeTimers;
            shared->reset();
        });
    }

    EpollMainLoop& loop_;
};

// Runs loop until condition holds, checking every 20 ms, for at most limit.
bool runUntil(EpollMainLoop& loop, const std::function<bool()>& condition,
              Seconds limit = Seconds{5.0}) {
    // Tested before the loop starts, so a condition that already holds returns without running it.
    bool met = condition();
    const Date deadline = loop.now() + limit;
    // Registered on the bare loop, so these ticks do not show up in CountingLoop's numbers. The
    // condition is tested before the deadline, so one that comes true on the last tick still
    // counts as met.
    const Registration check = loop.repeating(Seconds{0.02}, Seconds{0}, [&] {
        met = condition();
        if (met || loop.now() > deadline) loop.quit();
    });
    if (!met) loop.run();
    return met;
}

// Like runUntil it uses the bare loop, so the stop timer leaves the counts alone.
void runFor(EpollMainLoop& loop, Seconds span) {
    const Registration stop = loop.at(loop.now() + span, Seconds{0}, [&] { loop.quit(); });
    loop.run();
}

// What logind lists, without the reasons.
struct Lock {
    std::string what, who, mode;
    // Lets whole lists be compared, which makes the order of the inhibitors part of the
    // expectation.
    bool operator==(const Lock&) const = default;
};

std::vector<Lock> locks(MockService& logind) {
    std::vector<Lock> listed;
    for (const auto& inhibitor : testing::listInhibitors(logind))
        listed.push_back({inhibitor.what, inhibitor.who, inhibitor.mode});
    return listed;
}

class LinuxServicesTest : public ::testing::Test {
protected:
    LinuxServices::Settings settings() const {
        // No DISPLAY is given, so the pulse has no X channel and depends on the screensaver
        // service of the session bus. HOME and the power supplies are temporary folders, which
        // keeps the tests away from the machine's own autostart entries and batteries.
        return {{{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}},
                "/usr/bin/tovo",
                supplies.path()};
    }

    // Declared before counting, which holds a reference to it.
    EpollMainLoop loop;
    CountingLoop counting{loop};
    test::FakeSystemLog log;
    TemporaryFolder home;
    TemporaryFolder supplies;
};

class WithEveryServiceTest : public LinuxServicesTest {
protected:
    void SetUp() override {
        // The mock answers Inhibit with the number 7, the cookie that a caller hands back to
        // UnInhibit.
        screenSaver.addMethod("org.freedesktop.ScreenSaver", "Inhibit", "ss", "u", "ret = 7");
        screenSaver.addMethod("org.freedesktop.ScreenSaver", "UnInhibit", "u", "", "");
        screenSaver.addMethod("org.freedesktop.ScreenSaver", "SimulateUserActivity", "", "", "");
    }

    std::vector<std::string> screenSaverCalls() {
        std::vector<std::string> methods;
        for (const auto& call : screenSaver.calls())
            methods.push_back(call.method);
        return methods;
    }

    // The buses come before the mocks that live on them: members are destroyed in reverse order,
    // so each mock goes before its bus.
    PrivateBus systemBus{PrivateBus::Kind::system};
    PrivateBus sessionBus{PrivateBus::Kind::session};
    MockService logind = MockService::fromTemplate(
        systemBus, "logind", "", "org.freedesktop.login1", "/org/freedesktop/login1");
    MockService upower =
        MockService::fromTemplate(systemBus, "upower", R"({"OnBattery": false})",
                                  "org.freedesktop.UPower", "/org/freedesktop/UPower");
    MockService screenSaver =
        MockService::bare(sessionBus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                          "org.freedesktop.ScreenSaver");
};

TEST_F(WithEveryServiceTest, NothingWakesTheLoopWhileNobodyIsInterested) {
    LinuxServices services(counting, log, settings());
    Ports ports = services.ports(::getpid());
    const Registration events = ports.systemEvents.subscribe({});
    const Registration power = ports.power.subscribe([] {});
    // Holding the lock shows that a full round trip to logind has been made.
    ASSERT_TRUE(runUntil(loop, [&] { return services.systemEvents().holdsSleepDelayLock(); }));

    // Once the start-up replies are in, however late a loaded machine has them, the loop
    // sleeps until something happens.
    ASSERT_TRUE(testing::settles([&] { return long{counting.wakeups}; },
                                 [&](std::chrono::milliseconds span) { runFor(loop, span); }));
    // An empty result means that no window was free of a clock change, so the count would say
    // nothing about the services.
    const auto wakeups = testing::countWhileNobodySetsTheClock([&] {
        const int before = counting.wakeups;
        runFor(loop, Seconds{1.0});
        return long{counting.wakeups - before};
    });
    if (!wakeups) GTEST_SKIP() << "the system clock was set during every window";
    EXPECT_EQ(*wakeups, 0);
    // Checked apart from wakeups, which counts readable descriptors only: a timer would not show
    // there.
    EXPECT_EQ(counting.activeTimers, 0);
    // UPower signals its changes; interest changes nothing.
    ports.power.setInterested(true);
    EXPECT_EQ(counting.activeTimers, 0);
    // The streamed front() is evaluated only if the expectation fails, and then there is a line to
    // show.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(WithEveryServiceTest, ASessionHoldsTheDisplayAndStoppingLetsEverythingGo) {
    auto services = std::make_unique<LinuxServices>(counting, log, settings());
    Ports ports = services->ports(::getpid());
    ASSERT_TRUE(runUntil(loop, [&] { return services->systemEvents().holdsSleepDelayLock(); }));

    // From here on both halves of a session are expected: Inhibit on the screensaver for the
    // display, and a block lock at logind for idle and sleep.
    auto launched = ports.keepAwake.launch(::getpid(), {});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(launched))
        << std::get<LaunchFailure>(launched).description;
    // The delay lock comes first because it was taken at start-up, before the launch.
    const std::vector<Lock> running{{"sleep", "Tovo", "delay"}, {"idle:sleep", "Tovo", "block"}};
    EXPECT_TRUE(runUntil(loop, [&] {
        return screenSaverCalls() == std::vector<std::string>{"Inhibit"} &&
               locks(logind) == running;
    }));
    EXPECT_TRUE(ports.pulse.hasChannel());

    // The application's way out, on SIGTERM as on quitting: the model's shutdown ends the
    // session, then the services go.
    std::get<std::unique_ptr<KeepAwakeProcess>>(launched)->terminate();
    // Overwriting the variant destroys the process object while the services it came from still
    // exist. Resetting the services first would reverse that order.
    launched = LaunchFailure{};
    // The one lock left is the delay lock, which belongs to the services and not to the session.
    EXPECT_TRUE(runUntil(loop, [&] { return locks(logind).size() == 1; }));
    services.reset();
    // The idle step is empty and no loop runs, so destroying the services must be enough by itself
    // to release the lock.
    EXPECT_TRUE(testing::waitUntil([&] { return locks(logind).empty(); }, [] {}));
    // The wait above saw Inhibit alone, and the test posts no pulse. The one thing it asks of the
    // pulse after that wait is hasChannel(), and SimulateUserActivity has appeared by the end.
    EXPECT_EQ(screenSaverCalls(),
              (std::vector<std::string>{"Inhibit", "SimulateUserActivity", "UnInhibit"}));
}

TEST_F(WithEveryServiceTest, TheModelRunsOnTheLinuxServices) {
    upower.callMock(upower.path(), "org.freedesktop.DBus.Mock", "AddChargingBattery",
                    [](sd_bus_message* call) {
                        // The arguments are variadic, so their types must match the signature
                        // exactly: x reads 64 bits, hence the int64_t, and d needs a double.
                        sd_bus_message_append(call, "ssdx", "BAT0", "Battery", 50.0, int64_t{600});
                    });
    // Declared before the model, so the ports the model uses are still there when it is destroyed.
    LinuxServices services(counting, log, settings());
    const auto store = home.path() / "history.json";
    TovoModel model(services.ports(::getpid()), store);
    ASSERT_TRUE(runUntil(loop, [&] { return services.systemEvents().holdsSleepDelayLock(); }));
    EXPECT_TRUE(model.pulseHasChannel());

    model.toggle();
    ASSERT_TRUE(model.isEnabled());
    const std::vector<Lock> session{{"sleep", "Tovo", "delay"}, {"idle:sleep", "Tovo", "block"}};
    EXPECT_TRUE(runUntil(loop, [&] {
        const auto calls = screenSaverCalls();
        // Counts Inhibit instead of comparing the whole list, as calls for pulses may be listed
        // beside it.
        return std::count(calls.begin(), calls.end(), "Inhibit") == 1 && locks(logind) == session;
    }));

    // Sleep writes the store before logind may go on; waking takes the lock again.
    std::filesystem::remove(store);
    testing::emitPrepareForSleep(logind, true);
    // Giving up the lock is what lets logind proceed, so by this moment the store must be on disk.
    EXPECT_TRUE(runUntil(loop, [&] { return !services.systemEvents().holdsSleepDelayLock(); }));
    EXPECT_TRUE(std::filesystem::exists(store));

    // The battery runs low on battery power: the session pauses and lets the display go.
    upower.callMock("/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
                    [](sd_bus_message* call) {
                        // A D-Bus boolean is passed as an int, here 1 for true.
                        sd_bus_message_append(call, "ssv", "org.freedesktop.UPower", "OnBattery",
                                              "b", 1);
                    });
    upower.callMock(upower.path(), "org.freedesktop.DBus.Mock", "SetDeviceProperties",
                    [](sd_bus_message* call) {
                        // The dictionary is passed as its number of entries, 1, and then the key,
                        // the type of the variant and the value. At 14.9 percent on battery power
                        // the model pauses; the 50 percent it began with was not low enough.
                        sd_bus_message_append(call, "oa{sv}",
                                              "/org/freedesktop/UPower/devices/BAT0", 1,
                                              "Percentage", "d", 14.9);
                    });
    EXPECT_TRUE(runUntil(loop, [&] { return model.pausedForBattery(); }));
    EXPECT_FALSE(model.isEnabled());
    // The list must be empty, not down to one as after an ordinary session: the delay lock went
    // with the sleep signal and no waking signal has been sent since.
    EXPECT_TRUE(runUntil(loop, [&] {
        const auto calls = screenSaverCalls();
        return std::count(calls.begin(), calls.end(), "UnInhibit") == 1 && locks(logind).empty();
    }));

    model.setLaunchAtLogin(true);
    EXPECT_EQ(model.loginItem(), LoginItem::on);
    // The settings hold no XDG_CONFIG_HOME, so the entry lands under .config in the temporary
    // home.
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "autostart" / "tovo.desktop"));
    model.shutdown();
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(LinuxServicesTest, WithoutBusesEveryAdapterDegradesAndSaysSoOnce) {
    // The socket path lies in a fresh temporary folder and does not exist, which gives connecting
    // a predictable error: No such file or directory.
    const std::string nowhere = "unix:path=" + (home.path() / "no-bus").string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1);
    LinuxServices services(counting, log, settings());
    Ports ports = services.ports(::getpid());
    // Asked twice and then posted to, the pulse meets the same missing channel three times, yet
    // the log below has one line for it.
    EXPECT_FALSE(ports.pulse.hasChannel());
    EXPECT_FALSE(ports.pulse.hasChannel());
    ports.pulse.post();
    // With UPower out of reach the supplies folder is read instead, and it is empty.
    EXPECT_EQ(ports.power.sources(), std::vector<PowerSourceDescription>{});
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    const std::vector<std::string> expected = {
        "tovo: cannot connect to the system bus: No such file or directory",
        "tovo: cannot connect to the session bus: No such file or directory",
        "tovo: UPower not available (no system bus), reading " + supplies.path().string(),
        "tovo: no channel for the activity pulse: no X display; org.freedesktop.ScreenSaver: no "
        "session bus",
    };
    // The whole log is compared, so an extra or repeated line fails as well as a change of order.
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(LinuxServicesTest, TheKernelsPowerSuppliesArePolledOnlyWhileSomeoneIsInterested) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    // The address is unset right after this line, so the constructor has to make the connection
    // attempt. One made later would go to the machine's real system bus.
    LinuxServices services(counting, log, settings());
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    Ports ports = services.ports(::getpid());
    int changes = 0;
    const Registration subscription = ports.power.subscribe([&] { ++changes; });
    // Subscribing alone starts no polling; interest does.
    EXPECT_EQ(counting.activeTimers, 0);

    const auto battery = supplies.path() / "BAT0";
    std::filesystem::create_directories(battery);
    // Rewrites all three files on each call, although only the capacity differs between calls.
    auto write = [&](const std::string& capacity) {
        std::ofstream(battery / "type") << "Battery\n";
        std::ofstream(battery / "status") << "Discharging\n";
        std::ofstream(battery / "capacity") << capacity << "\n";
    };
    write("40");
    ports.power.setInterested(true);
    ASSERT_EQ(counting.repeatingIntervals, std::vector<Seconds>{Seconds{60.0}});
    EXPECT_EQ(counting.activeTimers, 1);

    const auto poll = counting.repeatingActions.front();
    // The files still say 40, as they did when interest began, so a poll without a change must not
    // notify.
    poll();
    EXPECT_EQ(changes, 0);
    write("14");
    poll();
    EXPECT_EQ(changes, 1);
    // A capacity of 14 is a percentage, so it is reported as 14 out of 100.
    EXPECT_EQ(ports.power.sources(),
              (std::vector<PowerSourceDescription>{{14.0, 100.0, "Battery Power"}}));

    ports.power.setInterested(false);
    EXPECT_EQ(counting.activeTimers, 0);
}

}  // namespace
}  // namespace tovo
