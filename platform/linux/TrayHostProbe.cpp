/*
 * Finds out which kind of tray host, if any, can show a status item now. probe first rules out a
 * run without a display, then asks the session bus, and only then tries X11, stopping at the first
 * answer. Both helpers open a short-lived connection of their own and take a failure as no host.
 */
#include "platform/linux/TrayHostProbe.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <systemd/sd-bus.h>

namespace tovo {

namespace {

constexpr std::uint64_t busTimeoutMicroseconds = 2'000'000;

// Asks the session bus whether a watcher is there with at least one host registered. Only
// NameHasOwner first, so that the question never starts a watcher through activation.
bool statusNotifierHostRegistered() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    // Bounds each of the two calls below, so a peer that does not reply holds the probe up for
    // about two seconds per call.
    sd_bus_set_method_call_timeout(bus, busTimeoutMicroseconds);
    sd_bus_error error{};  // all null, as SD_BUS_ERROR_NULL, which is C syntax
    sd_bus_message* reply = nullptr;
    int owned = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                           "org.kde.StatusNotifierWatcher") >= 0) {
        sd_bus_message_read(reply, "b", &owned);
    }
    sd_bus_message_unref(reply);
    // Freeing also resets the error to its empty state, so the property call below can use it
    // again.
    sd_bus_error_free(&error);
    int registered = 0;
    if (owned != 0) {
        sd_bus_get_property_trivial(bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                    "org.kde.StatusNotifierWatcher",
                                    "IsStatusNotifierHostRegistered", &error, 'b', &registered);
        sd_bus_error_free(&error);
    }
    sd_bus_flush_close_unref(bus);
    return registered != 0;
}

// An XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen>. libX11 is opened only here,
// so that a headless run never maps it.
bool xembedTrayPresent() {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) return false;
    // decltype only takes the type from the header and evaluates nothing, so these lines create no
    // link-time need for libX11.
    auto openDisplay = reinterpret_cast<decltype(&::XOpenDisplay)>(::dlsym(x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<decltype(&::XCloseDisplay)>(::dlsym(x11, "XCloseDisplay"));
    auto internAtom = reinterpret_cast<decltype(&::XInternAtom)>(::dlsym(x11, "XInternAtom"));
    auto selectionOwner =
        reinterpret_cast<decltype(&::XGetSelectionOwner)>(::dlsym(x11, "XGetSelectionOwner"));
    auto defaultScreen =
        reinterpret_cast<decltype(&::XDefaultScreen)>(::dlsym(x11, "XDefaultScreen"));
    bool present = false;
    if (openDisplay && closeDisplay && internAtom && selectionOwner && defaultScreen) {
        if (Display* display = openDisplay(nullptr)) {
            const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(defaultScreen(display));
            // True means look up only: if the atom does not exist, the result is None and no owner
            // is asked for. Screen 0 gives the name _NET_SYSTEM_TRAY_S0.
            const Atom selection = internAtom(display, name.c_str(), True);
            present = selection != None && selectionOwner(display, selection) != None;
            closeDisplay(display);
        }
    }
    ::dlclose(x11);
    return present;
}

}  // namespace

TrayHostProbe::Result TrayHostProbe::probe(const Environment& environment) {
    const bool wayland = nonEmpty(environment, "WAYLAND_DISPLAY") != nullptr;
    const bool x11 = nonEmpty(environment, "DISPLAY") != nullptr;
    if (!wayland && !x11) return {Host::none, "no graphical session"};
    if (statusNotifierHostRegistered()) return {Host::statusNotifier, {}};
    // A Wayland session can set DISPLAY too, for XWayland, and is then checked for an XEmbed tray
    // as well.
    if (x11 && xembedTrayPresent()) return {Host::xembed, {}};
    const std::string* desktop = nonEmpty(environment, "XDG_CURRENT_DESKTOP");
    // A substring test, because the variable can list several names: ubuntu:GNOME matches too.
    if (desktop != nullptr && desktop->find("GNOME") != std::string::npos) {
        return {Host::waiting, "no tray: GNOME needs the AppIndicator extension"};
    }
    return {Host::waiting, "no tray host in this session yet"};
}

}  // namespace tovo
