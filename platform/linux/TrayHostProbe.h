#pragma once

#include <string>

#include "core/platform/Environment.h"

namespace tovo {

// Whether this session can show a status item, asked before any toolkit is loaded: a
// graphical session and a tray host, either a StatusNotifierItem watcher with a host on the
// session bus or, on X11, an XEmbed system tray. A graphical session without either yet is
// waiting: its panel may start later.
struct TrayHostProbe {
    enum class Host { none, statusNotifier, xembed, waiting };
    struct Result {
        Host host = Host::none;
        // Why there is no tray (yet), for the one log line; empty when there is one.
        std::string reason;
    };

    TrayHostProbe() = delete;
    static Result probe(const Environment& environment);
};

}  // namespace tovo
