// The entry of the desktop module, loaded by the application module only when the session has
// a tray: it is the only part of Tovo that maps Qt.
#include <QApplication>
#include <QQuickWindow>
#include <csignal>

#include "app/ApplicationRuntime.h"
#include "desktop/DesktopApplication.h"
#include "platform/linux/EpollMainLoop.h"
#include "platform/linux/SyslogLog.h"

extern void qml_register_types_TovoUI();

extern "C" __attribute__((visibility("default"))) int tovo_run_desktop(int argc, char** argv) {
    // Before Qt starts any thread, so that only the loop ever receives these signals.
    tovo::EpollMainLoop::blockTerminationSignals();
    std::signal(SIGPIPE, SIG_IGN);

    tovo::SyslogLog log;
    tovo::EpollMainLoop loop;
    const auto runtime = tovo::ApplicationRuntime::start(argc > 0 ? argv[0] : "tovo", loop, log);
    if (!runtime) return 1;

    // A panel of a few hundred points needs no GPU: the software renderer starts faster and
    // keeps no graphics driver resident.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovo"));
    QApplication::setDesktopFileName(QStringLiteral("tovo"));
    QApplication::setQuitOnLastWindowClosed(false);
    qml_register_types_TovoUI();
    int status = 0;
    {
        tovo::desktop::DesktopApplication desktop(loop, *runtime);
        status = QApplication::exec();
    }
    runtime->shutdown();
    return status;
}
