// The entry of the desktop module, loaded by the application module only when the session has
// a tray: no other role maps Qt. The panel's Qt Quick comes later, with the panel module.
#include <QApplication>
#include <csignal>

#include "app/ApplicationRuntime.h"
#include "desktop/DesktopApplication.h"
#include "platform/linux/EpollMainLoop.h"
#include "platform/linux/SyslogLog.h"

extern "C" __attribute__((visibility("default"))) int tovo_run_desktop(int argc, char** argv) {
    // Before Qt starts any thread, so that only the loop ever receives these signals.
    tovo::EpollMainLoop::blockTerminationSignals();
    std::signal(SIGPIPE, SIG_IGN);

    tovo::SyslogLog log;
    tovo::EpollMainLoop loop;
    const auto runtime = tovo::ApplicationRuntime::start(argc > 0 ? argv[0] : "tovo", loop, log);
    if (!runtime) return 1;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovo"));
    QApplication::setDesktopFileName(QStringLiteral("tovo"));
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        tovo::desktop::DesktopApplication desktop(loop, *runtime, log);
        status = QApplication::exec();
    }
    runtime->shutdown();
    return status;
}
