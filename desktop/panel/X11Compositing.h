#pragma once

#include <optional>

namespace tovo::desktop {

// Whether a compositing manager owns the X screen (the _NET_WM_CM_Sn selection), so that
// transparent windows blend with what is under them; nothing when the application is not on
// X11.
std::optional<bool> x11CompositingManager();

}  // namespace tovo::desktop
