#pragma once

#include <string>

namespace tovo {

// What the session offered at start: a StatusNotifierItem host, an XEmbed tray, or no tray yet.
enum class TrayStart { statusNotifier, xembed, waiting };

// The application role in a graphical session. Its tray item is its own StatusNotifierItem,
// published over the session bus with no toolkit loaded; Qt (the desktop module) is loaded
// only when the user first asks for a window. With an XEmbed tray, the desktop module starts
// at once and shows Qt's icon there instead; while waiting, it does so when an XEmbed tray
// starts before any watcher. note, when not empty, is logged once (why there is no tray yet).
// Returns the process's exit status.
int runTrayApplication(const char* executable, int argc, char** argv, TrayStart start,
                       const std::string& note);

}  // namespace tovo
