// The entry of the desktop module, loaded by the application module when the user first asks
// for a window (or at once for an XEmbed tray, which needs Qt's icon): no other role maps Qt.
// The panel's Qt Quick comes later, with the panel module.
#include <QApplication>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/DesktopHandover.h"
#include "desktop/application/DesktopApplication.h"
#include "desktop/application/QtPlatform.h"
#include "platform/linux/EpollMainLoop.h"

namespace {

// What to save when the process ends through exit() inside Qt's loop: Qt exits at once when
// its display connection breaks, as at a logout, and the runtime's own shutdown never runs.
struct ExitGuard {
    tovo::desktop::DesktopApplication* desktop = nullptr;
    tovo::EpollMainLoop* loop = nullptr;
    std::function<void()> shutdown;
    // Held while the store is written: Qt's Wayland thread ends the process as soon as its
    // handler returns, so it must not return while the main thread is still saving. Recursive,
    // as saving may make Qt report the broken display again on the same thread.
    std::recursive_timed_mutex saving;
};

void shutDown(ExitGuard& guard) {
    const std::lock_guard lock(guard.saving);
    if (guard.desktop == nullptr) return;
    // The windows must not redraw the model's last changes over a dead display.
    std::exchange(guard.desktop, nullptr)->detach();
    guard.shutdown();
}

// True when the main thread has saved, or is saving and finishes within the patience.
bool savedAlready(ExitGuard& guard, std::chrono::seconds patience) {
    std::unique_lock lock(guard.saving, std::defer_lock);
    return !lock.try_lock_for(patience) || guard.desktop == nullptr;
}

void shutDownAtExit(int /*status*/, void* argument) {
    shutDown(*static_cast<ExitGuard*>(argument));
}

// Qt ends the process with _exit() when its Wayland connection breaks, and aborts on a fatal
// message: no exit handler runs then, but the message comes first. A message handler takes no
// context, hence these two pointers, set once before Qt's loop runs.
ExitGuard* lastChance = nullptr;
QtMessageHandler previousHandler = nullptr;

constexpr auto mainThreadPatience = std::chrono::seconds(3);

void saveBeforeQtEnds(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler != nullptr) previousHandler(type, context, message);
    const bool ending = type == QtFatalMsg ||
                        message.startsWith(QLatin1String("The Wayland connection broke")) ||
                        message.startsWith(QLatin1String("The Wayland connection experienced"));
    ExitGuard* guard = lastChance;
    if (!ending || guard == nullptr) return;
    if (QThread::currentThread() == qApp->thread()) {
        shutDown(*guard);
        return;
    }
    if (savedAlready(*guard, mainThreadPatience)) return;
    // Qt's Wayland thread says so: the model is the main thread's, which does it through the
    // loop, unless it is stuck on the dead display too; then the process ends as Qt wants.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    guard->loop->post([guard, done] {
        shutDown(*guard);
        done->set_value();
    });
    finished.wait_for(mainThreadPatience);
}

// The command line Qt is given: the process's own, with the platform this session needs added.
struct QtArguments {
    std::vector<std::string> added;
    std::vector<char*> pointers;
    int count = 0;
};

void fillQtArguments(QtArguments& arguments, int argc, char** argv) {
    const auto platform = tovo::desktop::preferredQtPlatform(
        tovo::processEnvironment(), tovo::desktop::hasPlatformArgument(argc, argv));
    if (platform) arguments.added = {"-platform", *platform};
    arguments.pointers.assign(argv, argv + argc);
    for (std::string& argument : arguments.added)
        arguments.pointers.push_back(argument.data());
    arguments.count = static_cast<int>(arguments.pointers.size());
    arguments.pointers.push_back(nullptr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int
tovo_run_desktop(const tovo::DesktopHandover& handover) {
    // Qt keeps a reference to the count and the arguments for the application's life.
    QtArguments arguments;
    fillQtArguments(arguments, handover.argc, handover.argv);
    QApplication application(arguments.count, arguments.pointers.data());
    QApplication::setApplicationName(QStringLiteral("Tovo"));
    QApplication::setDesktopFileName(QStringLiteral("tovo"));
    QApplication::setQuitOnLastWindowClosed(false);
    tovo::desktop::DesktopApplication desktop(*handover.loop, *handover.runtime, *handover.log,
                                              handover.tray);
    // Never freed: exit() may call on it after this frame is gone.
    auto* guard = new ExitGuard{
        .desktop = &desktop, .loop = handover.loop, .shutdown = handover.shutdown, .saving = {}};
    ::on_exit(&shutDownAtExit, guard);
    lastChance = guard;
    previousHandler = qInstallMessageHandler(&saveBeforeQtEnds);
    desktop.perform(handover.first);
    const int status = QApplication::exec();
    {
        const std::lock_guard lock(guard->saving);
        guard->desktop = nullptr;
        guard->shutdown = nullptr;
    }
    qInstallMessageHandler(previousHandler);
    return status;
}
