// The entry of the desktop module, loaded by the application module when the user first asks
// for a window (or at once for an XEmbed tray, which needs Qt's icon): no other role maps Qt.
// The panel's Qt Quick comes later, with the panel module.
#include <QApplication>
#include <cstdlib>
#include <functional>

#include "app/DesktopHandover.h"
#include "desktop/application/DesktopApplication.h"

namespace {

// What to save when the process ends through exit() inside Qt's loop: Qt exits at once when
// its display connection breaks, as at a logout, and the runtime's own shutdown never runs.
struct ExitGuard {
    tovo::desktop::DesktopApplication* desktop = nullptr;
    std::function<void()> shutdown;
};

void shutDownAtExit(int /*status*/, void* argument) {
    const auto* guard = static_cast<ExitGuard*>(argument);
    if (guard->desktop == nullptr) return;
    // The windows must not redraw the model's last changes over a dead display.
    guard->desktop->detach();
    guard->shutdown();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int
tovo_run_desktop(const tovo::DesktopHandover& handover) {
    // Qt keeps a reference to the count for the application's life.
    int argc = handover.argc;
    QApplication application(argc, handover.argv);
    QApplication::setApplicationName(QStringLiteral("Tovo"));
    QApplication::setDesktopFileName(QStringLiteral("tovo"));
    QApplication::setQuitOnLastWindowClosed(false);
    tovo::desktop::DesktopApplication desktop(*handover.loop, *handover.runtime, *handover.log,
                                              handover.tray);
    // Never freed: exit() may call on it after this frame is gone.
    auto* guard = new ExitGuard{&desktop, handover.shutdown};
    ::on_exit(&shutDownAtExit, guard);
    desktop.perform(handover.first);
    const int status = QApplication::exec();
    *guard = ExitGuard{};
    return status;
}
