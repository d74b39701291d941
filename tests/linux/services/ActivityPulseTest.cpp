/*
 * Checks when the XTest channel may open and, against a real Xvfb server, that a posted pulse
 * counts as user input. VirtualDisplay starts the server and supplies its name; the pulse under
 * test and IdleClock then connect to it separately, so the idle time is read independently of the
 * code that resets it. The last test stops the server under an open channel and checks that the
 * process survives and logs the loss once.
 */
#include <thread>

#include <gtest/gtest.h>

#include "ServiceTesting.h"
#include "platform/linux/LinuxActivityPulse.h"
#include "support/FakePorts.h"

// Xlib's macros (None, Bool, Status) must come after every C++ header.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// clang-format on

namespace tovo {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;

// An Xvfb server on a display number of its own choosing.
class VirtualDisplay {
public:
    // With -displayfd 1 the server picks a free number and writes it to its standard output, so
    // parallel runs do not collide. A line "99" becomes the name ":99".
    VirtualDisplay()
        : server_({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"}) {
        const auto number = server_.readLine(10s);
        if (!number) throw std::runtime_error("Xvfb did not start");
        name_ = ":" + *number;
    }
    const std::string& name() const { return name_; }
    void stop() { server_.terminate(); }

private:
    ChildProcess server_;
    std::string name_;
};

// How long the X server has seen no input, as its screensaver extension counts it.
class IdleClock {
public:
    // A failed open leaves a null display, so check connected() before calling idle(), which uses
    // the display without a check.
    explicit IdleClock(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        info_ = XScreenSaverAllocInfo();
    }
    ~IdleClock() {
        XFree(info_);
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    std::chrono::milliseconds idle() {
        XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_);
        return std::chrono::milliseconds(info_->idle);
    }
    bool connected() const { return display_ != nullptr; }

private:
    Display* display_;
    XScreenSaverInfo* info_ = nullptr;
};

// An explicit x11 type wins over WAYLAND_DISPLAY, and an explicit wayland type is enough to
// refuse. With no type set, WAYLAND_DISPLAY decides. A tty type or an empty environment counts as
// X11.
TEST(XTestChannelTest, CountsOnlyARealX11Session) {
    struct Case {
        Environment environment;
        bool x11;
    };
    const std::vector<Case> cases = {
        {{{"XDG_SESSION_TYPE", "x11"}}, true},
        {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"XDG_SESSION_TYPE", "wayland"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"XDG_SESSION_TYPE", "tty"}}, true},
        {{}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XTestChannel::isX11Session(c.environment), c.x11)
            << ::testing::PrintToString(c.environment);
    }
}

// The empty environment passes the session check above, so what it lacks is the display. In the
// second case a display is named, yet the session is reported, which shows that no connection is
// needed to refuse it.
TEST(XTestChannelTest, SaysWhyItDoesNotOpen) {
    struct Case {
        Environment environment;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{}, "no X display"},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, "not an X11 session"},
        {{{"DISPLAY", ":4711"}, {"XDG_SESSION_TYPE", "x11"}}, "cannot open X display :4711"},
    };
    for (const auto& c : cases) {
        const auto opened = XTestChannel::open(c.environment);
        ASSERT_TRUE(std::holds_alternative<std::string>(opened));
        EXPECT_EQ(std::get<std::string>(opened), c.reason);
    }
}

class XTestPulseTest : public ::testing::Test {
protected:
    LinuxActivityPulse openPulse() {
        auto opened =
            XTestChannel::open({{"DISPLAY", display.name()}, {"XDG_SESSION_TYPE", "x11"}});
        // ADD_FAILURE does not leave the function, so after a failed open the pulse is still
        // built, with a null channel.
        if (auto* reason = std::get_if<std::string>(&opened)) ADD_FAILURE() << *reason;
        auto* channel = std::get_if<std::unique_ptr<XTestChannel>>(&opened);
        return LinuxActivityPulse(channel ? std::move(*channel) : nullptr, "", nullptr, log);
    }

    VirtualDisplay display;
    test::FakeSystemLog log;
};

TEST_F(XTestPulseTest, APulseIsInputThatResetsTheServersIdleTime) {
    IdleClock clock(display.name());
    ASSERT_TRUE(clock.connected());
    LinuxActivityPulse pulse = openPulse();
    EXPECT_TRUE(pulse.hasChannel());

    // Idle time must first climb past 600 ms. A later reading under 400 ms can then come only from
    // a reset, not from a clock that was low all along.
    ASSERT_TRUE(testing::waitUntil([&] { return clock.idle() >= 600ms; },
                                   [] { std::this_thread::sleep_for(50ms); }));
    pulse.post();
    // The server takes the fake key events in its own time; idle time only grows until then.
    EXPECT_TRUE(testing::waitUntil([&] { return clock.idle() < 400ms; },
                                   [] { std::this_thread::sleep_for(10ms); }));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(XTestPulseTest, LosingTheServerEndsTheChannelWithoutEndingTovo) {
    LinuxActivityPulse pulse = openPulse();
    ASSERT_TRUE(pulse.hasChannel());
    display.stop();
    // Two posts after the loss but one line in the log: the second post must not report again. The
    // line also names the session bus because the pulse was built without one to fall back on.
    pulse.post();
    pulse.post();
    EXPECT_FALSE(pulse.hasChannel());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "tovo: no channel for the activity pulse: lost the X display; "
                              "org.freedesktop.ScreenSaver: no session bus");
}

}  // namespace
}  // namespace tovo
