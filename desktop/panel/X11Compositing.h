#pragma once

#include <QWindow>
#include <optional>

namespace tovo::desktop {

// Whether a compositing manager owns the X screen (the _NET_WM_CM_Sn selection), so that
// transparent windows blend with what is under them; nothing when the application is not on
// X11.
std::optional<bool> x11CompositingManager();

// Whether the window's X visual has an alpha channel. The visual is chosen once, when the
// window is made: one made while no compositing manager ran stays opaque after one starts.
// Nothing when the application is not on X11.
std::optional<bool> x11WindowHasAlpha(WId window);

}  // namespace tovo::desktop
