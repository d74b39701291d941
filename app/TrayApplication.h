#pragma once

#include <string>

namespace tovo {

// The application role in a graphical session. Its tray item is its own StatusNotifierItem,
// published over the session bus with no toolkit loaded; Qt (the desktop module) is loaded
// only when the user first asks for a window. With xembed, the desktop module starts at once
// and shows Qt's icon in an XEmbed tray instead. note, when not empty, is logged once (why
// there is no tray yet). Returns the process's exit status.
int runTrayApplication(const char* executable, int argc, char** argv, bool xembed,
                       const std::string& note);

}  // namespace tovo
