/*
 * Asks the X server whether anyone owns the default screen's compositing selection.
 */
#include "desktop/panel/X11Compositing.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <string>

namespace tovo::desktop {

std::optional<bool> x11CompositingManager() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return std::nullopt;
    // Each screen has its own selection: screen 0 gives _NET_WM_CM_S0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

}  // namespace tovo::desktop
