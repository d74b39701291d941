/*
 * Picks the platform string Qt should be asked for from the session's environment variables, and
 * scans the command line for one already given; the scan's result comes back in as
 * platformArgument.
 */
#include "desktop/application/QtPlatform.h"

#include <string_view>

namespace tovo::desktop {

std::optional<std::string> preferredQtPlatform(const Environment& environment,
                                               bool platformArgument) {
    if (platformArgument || nonEmpty(environment, "QT_QPA_PLATFORM") != nullptr) return {};
    const std::string* desktop = nonEmpty(environment, "XDG_CURRENT_DESKTOP");
    // A case-sensitive substring test, so a list such as ubuntu:GNOME matches GNOME.
    const auto named = [desktop](std::string_view name) {
        return desktop != nullptr && desktop->find(name) != std::string::npos;
    };
    const bool xwayland = nonEmpty(environment, "WAYLAND_DISPLAY") != nullptr &&
                          nonEmpty(environment, "DISPLAY") != nullptr;
    if (!(named("GNOME") || named("KDE")) || !xwayland) return {};
    return std::string("xcb;wayland");
}

bool hasPlatformArgument(int argc, const char* const* argv) {
    // Starts at 1, since argv[0] is the program's own name.
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument(argv[index]);
        if (argument == "-platform" || argument == "--platform") return true;
    }
    return false;
}

}  // namespace tovo::desktop
