#pragma once

class QWindow;

namespace tovo::desktop {

// Keeps the unmapped window out of the taskbar and the pager, as a panel by the tray belongs
// in neither: kwin on Wayland lists XWayland's tool windows as tasks unless they ask not to be.
// To be called before each showing, as the window manager drops the window's states when it
// is hidden; does nothing when the application is not on X11.
void keepOffTaskbar(QWindow& window);

}  // namespace tovo::desktop
