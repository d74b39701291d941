#pragma once

#include <functional>
#include <memory>

#include "core/platform/MainLoop.h"

namespace tovo {

// Waits for an XEmbed system tray to start on the display: a tray that takes the selection
// _NET_SYSTEM_TRAY_S<screen> announces it with a MANAGER client message on the root window.
// The X connection's descriptor sits in the loop, so nothing wakes while no tray comes. libxcb
// is opened only here, so that a session that never waits for a tray never maps it.
class XEmbedTrayWatch {
public:
    // Nothing when the display cannot be reached. appeared runs once, inside the loop's
    // dispatch, when a tray announces itself.
    static std::unique_ptr<XEmbedTrayWatch> start(MainLoop& loop, std::function<void()> appeared);
    ~XEmbedTrayWatch();
    // Whether a tray holds the selection now: one that came before the watch started was not
    // announced to it.
    bool trayPresent() const;
    XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
    XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

private:
    struct Connection;
    XEmbedTrayWatch(std::unique_ptr<Connection> connection, std::function<void()> appeared);
    void readEvents();
    void announce();

    std::unique_ptr<Connection> connection_;
    std::function<void()> appeared_;
    Registration watch_;
};

}  // namespace tovo
