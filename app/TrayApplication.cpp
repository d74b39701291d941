#include "app/TrayApplication.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "app/ApplicationRuntime.h"
#include "app/DesktopHandover.h"
#include "core/design/StatusText.h"
#include "core/platform/Environment.h"
#include "platform/linux/EpollMainLoop.h"
#include "platform/linux/LoadableModule.h"
#include "platform/linux/StatusNotifierItem.h"
#include "platform/linux/SyslogLog.h"
#include "platform/linux/SystemdActivation.h"
#include "platform/linux/XEmbedTrayWatch.h"

namespace tovo {

namespace {

constexpr bool offersUpdates = sizeof(TOVO_RELEASE_FEED_URL) > 1;

void report(SystemLog& log, const std::string& line) {
    log.write(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Whether the icon theme finds what lies in share: XDG_DATA_HOME (by default ~/.local/share)
// and XDG_DATA_DIRS (by default /usr/local/share and /usr/share) name where desktops look.
bool onDataPath(const std::filesystem::path& share) {
    const Environment environment = processEnvironment();
    const std::string* home = nonEmpty(environment, "XDG_DATA_HOME");
    const std::string* listed = nonEmpty(environment, "XDG_DATA_DIRS");
    const std::string folders =
        (home ? *home : (homeFolder(environment) / ".local/share").string()) + ":" +
        (listed ? *listed : "/usr/local/share:/usr/share");
    std::error_code error;
    const auto wanted = std::filesystem::weakly_canonical(share, error);
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && std::filesystem::weakly_canonical(folder, error) == wanted) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The symbolic icons as a theme folder: in the build folder beside the module, or under the
// prefix it was installed into. Empty when the desktop's own theme finds them: a host loads
// an icon from the item's folder in the application's colours (dark on Plasma's dark panels
// under a light scheme), but one it finds by name in its panel's.
std::string iconThemePath() {
    const auto anchor = reinterpret_cast<const void*>(&iconThemePath);
    std::error_code error;
    const auto built = besideLoadedObject(anchor, "icons");
    if (std::filesystem::exists(built / "hicolor", error)) return built.string();
    const auto installed = besideLoadedObject(anchor, "../../share/icons");
    if (!std::filesystem::exists(installed / "hicolor", error)) return {};
    if (onDataPath(installed.parent_path())) return {};
    return std::filesystem::weakly_canonical(installed, error).string();
}

// The item on the bus and what its clicks ask for: the model's own commands run here; a
// window is asked of the desktop module, which the run loads for the first such request.
class OwnTray final : public TrayItem {
public:
    OwnTray(EpollMainLoop& loop, ApplicationRuntime& runtime, BusConnection& bus, SystemLog& log)
        : loop_(loop), runtime_(runtime),
          item_(bus,
                StatusNotifierItem::Handlers{
                    .activate =
                        [this](std::optional<StatusNotifierItem::Point> at) {
                            ask(DesktopRequest::Kind::togglePanel, at);
                        },
                    .secondaryActivate = [this] { toggle(); },
                    .choose = [this](StatusMenuAction action) { choose(action); },
                },
                StatusNotifierItem::Settings{.iconThemePath = iconThemePath(),
                                             .offersUpdates = offersUpdates},
                log) {
        subscription_ = runtime_.model().subscribe([this](ModelProperty) { draw(); });
        draw();
    }

    // The request that ended the loop, once.
    std::optional<DesktopRequest> takeRequest() { return std::exchange(pending_, std::nullopt); }

    void handOver(std::function<void(const DesktopRequest&)> perform,
                  std::function<void()> quit) override {
        perform_ = std::move(perform);
        quit_ = std::move(quit);
    }
    void setUpdateWaiting(bool waiting) override { item_.setUpdateWaiting(waiting); }
    bool hasHost() const { return item_.hasWatcher(); }

private:
    void draw() {
        const TovoModel& model = runtime_.model();
        const ControlStatus status = model.controlStatus();
        item_.setState(StatusItemState{model.isEnabled(), StatusText::holders(status.holds)},
                       StatusText::toolTip(status));
    }

    void toggle() {
        loop_.post([this] { runtime_.model().toggle(); });
    }

    void choose(StatusMenuAction action) {
        switch (action) {
        case StatusMenuAction::toggle:
            toggle();
            return;
        case StatusMenuAction::openPanel:
            ask(DesktopRequest::Kind::openPanel, std::nullopt);
            return;
        case StatusMenuAction::agents:
            ask(DesktopRequest::Kind::showAgents, std::nullopt);
            return;
        case StatusMenuAction::about:
            ask(DesktopRequest::Kind::showAbout, std::nullopt);
            return;
        case StatusMenuAction::checkForUpdates:
            ask(DesktopRequest::Kind::checkForUpdates, std::nullopt);
            return;
        case StatusMenuAction::quit:
            if (quit_) {
                loop_.post(quit_);
            } else {
                loop_.quit();
            }
            return;
        }
    }

    // Posted, so that the window opens outside the bus's dispatch.
    void ask(DesktopRequest::Kind kind, std::optional<StatusNotifierItem::Point> at) {
        ask(DesktopRequest{.kind = kind,
                           .at = at ? std::optional(DesktopRequest::Point{at->x, at->y})
                                    : std::nullopt});
    }
    void ask(DesktopRequest request) {
        if (perform_) {
            loop_.post([this, request] { perform_(request); });
            return;
        }
        pending_.emplace(request);
        loop_.quit();
    }

    EpollMainLoop& loop_;
    ApplicationRuntime& runtime_;
    StatusNotifierItem item_;
    Registration subscription_;
    std::optional<DesktopRequest> pending_;
    std::function<void(const DesktopRequest&)> perform_;
    std::function<void()> quit_;
};

// Runs Qt's loop over the loop and the runtime until the end; gives the exit status, or
// nothing when the desktop module cannot be loaded (and then says why).
std::optional<int> runDesktop(DesktopHandover handover) {
    const auto path =
        besideLoadedObject(reinterpret_cast<const void*>(&runDesktop), "tovo-desktop.so");
    const auto entry = moduleEntry(path, runDesktopEntry);
    if (const auto* error = std::get_if<ModuleLoadError>(&entry)) {
        report(*handover.log, error->kind == ModuleLoadError::Kind::cannotOpen
                                  ? "tovo: cannot load the desktop module: " + error->text
                                  : "tovo: the desktop module has no entry");
        return std::nullopt;
    }
    return reinterpret_cast<RunDesktop>(std::get<void*>(entry))(handover);
}

// Plasma runs a proxy that takes the XEmbed tray's selection, often before its watcher comes,
// to show old programs' icons as StatusNotifierItems: there the item waits for the watcher.
bool plasmaSession() {
    const Environment environment = processEnvironment();
    const std::string* desktop = nonEmpty(environment, "XDG_CURRENT_DESKTOP");
    return desktop != nullptr && desktop->find("KDE") != std::string::npos;
}

// Runs the application's own item until a signal or "Quit Tovo" ends the loop, handing the
// loop to Qt when a window is asked for; gives the exit status, or nothing when, watching for
// an XEmbed tray, one started before any watcher: the item has then left the bus.
std::optional<int> runOwnTray(DesktopHandover& handover, BusConnection& bus, bool watchXEmbed,
                              const std::string& note) {
    EpollMainLoop& loop = *handover.loop;
    std::optional<OwnTray> tray(std::in_place, loop, *handover.runtime, bus, *handover.log);
    if (!note.empty()) report(*handover.log, note);
    handover.tray = &*tray;
    bool xembed = false;
    std::unique_ptr<XEmbedTrayWatch> xembedWatch;
    if (watchXEmbed) {
        xembedWatch = XEmbedTrayWatch::start(loop, [&] {
            if (tray->hasHost()) return;
            xembed = true;
            loop.quit();
        });
        xembed = xembedWatch && xembedWatch->trayPresent() && !tray->hasHost();
    }
    int status = 0;
    bool desktopMissing = false;
    while (!xembed && loop.run() == 0 && !xembed) {
        const auto request = tray->takeRequest();
        if (!request) break;
        if (desktopMissing) continue;
        xembedWatch.reset();
        handover.first = *request;
        if (const auto ran = runDesktop(handover)) {
            status = *ran;
            break;
        }
        desktopMissing = true;
    }
    if (!xembed) return status;
    xembedWatch.reset();
    tray.reset();
    handover.tray = nullptr;
    handover.first = {};
    report(*handover.log, "tovo: an XEmbed tray started; the cup shows there");
    return std::nullopt;
}

}  // namespace

int runTrayApplication(const char* executable, int argc, char** argv, TrayStart start,
                       const std::string& note) {
    // Before any thread exists, so that only the loop ever receives these signals.
    EpollMainLoop::blockTerminationSignals();
    std::signal(SIGPIPE, SIG_IGN);

    SyslogLog log;
    EpollMainLoop loop;
    const auto runtime = ApplicationRuntime::start(executable, loop, log);
    if (!runtime) return 1;
    SystemdActivation::notifyReady();
    DesktopHandover handover{.argc = argc,
                             .argv = argv,
                             .loop = &loop,
                             .runtime = runtime.get(),
                             .log = &log,
                             .tray = nullptr,
                             .first = {},
                             .shutdown = [&runtime] { runtime->shutdown(); }};

    std::optional<int> status;
    BusConnection* bus = runtime->sessionBus();
    if (start != TrayStart::xembed && bus != nullptr) {
        status = runOwnTray(handover, *bus, start == TrayStart::waiting && !plasmaSession(), note);
    } else if (start != TrayStart::xembed) {
        report(log, "tovo: no session bus for a tray item; running headless");
        loop.run();
        status = 0;
    }
    // Qt's icon in an XEmbed tray; without the desktop module, headless.
    if (!status) {
        status = runDesktop(handover);
        if (!status) {
            loop.run();
            status = 0;
        }
    }
    runtime->shutdown();
    return *status;
}

}  // namespace tovo
