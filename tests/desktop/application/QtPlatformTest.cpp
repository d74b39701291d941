// Which platform Qt is asked for: XWayland on GNOME's and Plasma's Wayland sessions only, never
// over the user's own choice, and Qt's own choice everywhere else.
#include "desktop/application/QtPlatform.h"

#include <gtest/gtest.h>

namespace tovo::desktop {
namespace {

// Checks two decisions from tables: which platform is asked for, given an environment map and a
// flag, and whether an argument list names a platform. Inputs are handed in as plain values, so
// the tests set no variable of their own process. A failing row does not stop the rows after it.
TEST(QtPlatformTest, XWaylandOnlyOnGnomeAndPlasmaUnderWaylandWhenTheUserLeftItOpen) {
    const Environment gnome{
        {"XDG_CURRENT_DESKTOP", "GNOME"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}};
    // Changes a copy, so no case leaks into the next. It can overwrite or add a variable but not
    // remove one: with({{"DISPLAY", ""}}) leaves DISPLAY present and empty, which must count as
    // having none.
    const auto with = [&](std::initializer_list<Environment::value_type> changes) {
        Environment environment = gnome;
        for (const auto& [name, value] : changes)
            environment[name] = value;
        return environment;
    };
    struct Case {
        const char* session;
        Environment environment;
        bool platformArgument;
        // No value, written {} in the table, means that no platform is asked for.
        std::optional<std::string> expected;
    };
    // Qt tries the names in this list in order, so Wayland remains the fallback when xcb cannot
    // start.
    const std::string xwayland = "xcb;wayland";
    const Case cases[] = {
        {"GNOME on Wayland", gnome, false, xwayland},
        {"Ubuntu's GNOME", with({{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}), false, xwayland},
        {"the user chose Wayland", with({{"QT_QPA_PLATFORM", "wayland"}}), false, {}},
        {"the user chose xcb", with({{"QT_QPA_PLATFORM", "xcb"}}), false, {}},
        {"an empty choice is none", with({{"QT_QPA_PLATFORM", ""}}), false, xwayland},
        {"a -platform argument", gnome, true, {}},
        {"GNOME without XWayland", with({{"DISPLAY", ""}}), false, {}},
        {"GNOME on X11", with({{"WAYLAND_DISPLAY", ""}}), false, {}},
        {"sway", with({{"XDG_CURRENT_DESKTOP", "sway"}}), false, {}},
        {"Plasma on Wayland", with({{"XDG_CURRENT_DESKTOP", "KDE"}}), false, xwayland},
        {"Plasma, the user chose Wayland",
         with({{"XDG_CURRENT_DESKTOP", "KDE"}, {"QT_QPA_PLATFORM", "wayland"}}),
         false,
         {}},
        {"Plasma, a -platform argument", with({{"XDG_CURRENT_DESKTOP", "KDE"}}), true, {}},
        {"Plasma without XWayland",
         with({{"XDG_CURRENT_DESKTOP", "KDE"}, {"DISPLAY", ""}}),
         false,
         {}},
        {"Plasma on X11",
         with({{"XDG_CURRENT_DESKTOP", "KDE"}, {"WAYLAND_DISPLAY", ""}}),
         false,
         {}},
        {"no desktop named", with({{"XDG_CURRENT_DESKTOP", ""}}), false, {}},
    };
    for (const auto& [session, environment, platformArgument, expected] : cases) {
        EXPECT_EQ(preferredQtPlatform(environment, platformArgument), expected) << session;
    }
}

TEST(QtPlatformTest, FindsThePlatformArgumentPastTheProgramName) {
    struct Case {
        // Holds no terminating null, unlike main's argv, so the count passed along is the only
        // bound on reading it.
        std::vector<const char*> argv;
        bool expected;
    };
    // Either one dash or two will do, but a bare "platform" is no option. The row with "-platform"
    // alone is false because that is argv[0], the program's name.
    const Case cases[] = {
        {{"tovo"}, false},
        {{"tovo", "-platform", "wayland"}, true},
        {{"tovo", "--platform", "xcb"}, true},
        {{"-platform"}, false},
        {{"tovo", "--verbose", "platform"}, false},
    };
    for (const auto& [argv, expected] : cases) {
        EXPECT_EQ(hasPlatformArgument(static_cast<int>(argv.size()), argv.data()), expected)
            << argv.size() << " arguments";
    }
}

}  // namespace
}  // namespace tovo::desktop
