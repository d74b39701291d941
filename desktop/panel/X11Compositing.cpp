/*
 * Answers the two questions that decide whether a window's transparent pixels can blend on X11:
 * whether a compositing manager runs, and whether the window has an alpha channel.
 */
#include "desktop/panel/X11Compositing.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <string>

namespace tovo::desktop {

namespace {

Display* x11Display() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

}  // namespace

std::optional<bool> x11CompositingManager() {
    Display* display = x11Display();
    if (display == nullptr) return std::nullopt;
    // A compositing manager owns one selection per screen, _NET_WM_CM_S0 for screen 0, so having
    // an owner means one runs.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

std::optional<bool> x11WindowHasAlpha(WId window) {
    Display* display = x11Display();
    XWindowAttributes attributes{};
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0) {
        return std::nullopt;
    }
    // Depth 32 is 24 bits of colour and 8 of alpha.
    return attributes.depth == 32;
}

}  // namespace tovo::desktop
