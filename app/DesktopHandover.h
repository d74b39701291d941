#pragma once

#include <functional>
#include <optional>

namespace tovo {

class ApplicationRuntime;
class EpollMainLoop;
class SystemLog;

// What brought the desktop module in: the first thing the user asked of a window.
struct DesktopRequest {
    enum class Kind { none, togglePanel, openPanel, showAgents, showAbout, checkForUpdates };
    struct Point {
        int x = 0;
        int y = 0;
    };
    Kind kind = Kind::none;
    std::optional<Point> at;  // where the tray was clicked, when it said
};

// The application's own tray item as the desktop module drives it, once Qt is loaded.
class TrayItem {
public:
    virtual ~TrayItem() = default;
    // From now on the item's requests for windows go to perform, and a quit ends Qt's loop.
    virtual void handOver(std::function<void(const DesktopRequest&)> perform,
                          std::function<void()> quit) = 0;
    virtual void setUpdateWaiting(bool waiting) = 0;
};

// Everything the desktop module is given: the application module made the loop and the
// runtime and keeps them; the desktop module runs Qt's loop over them until the end. Both
// modules are built from the same sources in one build, so they share these types.
struct DesktopHandover {
    int argc = 0;
    char** argv = nullptr;
    EpollMainLoop* loop = nullptr;
    ApplicationRuntime* runtime = nullptr;
    SystemLog* log = nullptr;
    // Null when the desktop shows its own icon in an XEmbed tray.
    TrayItem* tray = nullptr;
    DesktopRequest first;
    // The runtime's shutdown (control server, then the model, which saves the store), run in
    // the application module that made it, for an exit that leaves Qt's loop no way back.
    std::function<void()> shutdown;
};

// The desktop module's one entry, exported as "tovo_run_desktop": returns the exit status.
using RunDesktop = int (*)(const DesktopHandover& handover);
inline constexpr char runDesktopEntry[] = "tovo_run_desktop";

}  // namespace tovo
