/*
 * Merges two skip states into a window's _NET_WM_STATE property through Xlib. The present atoms
 * are read first and written back with the missing ones appended, so states set by others survive
 * and a repeated call adds no duplicates.
 */
#include "desktop/panel/X11WindowState.h"

#include <QGuiApplication>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <vector>

namespace tovo::desktop {

namespace {

std::vector<Atom> windowStates(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == XA_ATOM && format == 32 && data != nullptr) {
        // Xlib hands out format 32 items as C longs, eight bytes each on 64-bit Linux, which is
        // why they are read as Atom and not as 32-bit integers.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        states.assign(atoms, atoms + count);
    }
    // Freed outside the branch, since a property of another type or an empty one can still come
    // back with an allocated buffer.
    if (data != nullptr) XFree(data);
    return states;
}

}  // namespace

void keepOffTaskbar(QWindow& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return;
    // winId() creates the native window if there is none yet, so the property has a window to go
    // on before the first showing.
    const auto id = static_cast<Window>(window.winId());
    const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
    std::vector<Atom> states = windowStates(display, id, property);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const Atom state = XInternAtom(display, name, False);
        if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
    }
    // Qt keeps the states it finds on an unmapped window and adds its own.
    XChangeProperty(display, id, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
    // XChangeProperty only queues the request; the flush sends it without waiting for a later Xlib
    // call.
    XFlush(display);
}

}  // namespace tovo::desktop
