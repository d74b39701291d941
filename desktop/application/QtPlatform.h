#pragma once

#include <optional>
#include <string>

#include "core/platform/Environment.h"

namespace tovo::desktop {

// The platform to ask of Qt, or nothing to leave it to Qt and the user. GNOME's shell and Plasma's
// kwin on Wayland let no client place its window (kwin centres the panel), and Qt here offers no
// layer above the windows, so there the panel goes through XWayland, where both honour the place
// an X11 tool window asks for, falling back to Wayland when XWayland does not answer. A
// QT_QPA_PLATFORM the user set, or a -platform argument, always wins.
std::optional<std::string> preferredQtPlatform(const Environment& environment,
                                               bool platformArgument);

// Whether the command line already names Qt's platform.
bool hasPlatformArgument(int argc, const char* const* argv);

}  // namespace tovo::desktop
