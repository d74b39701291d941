/*
 * Joins Tovo's own main loop to Qt's event loop and keeps the panel, the status item and the
 * agents list in step with the model. Input goes one way: a bridge or menu action that changes the
 * model or the agent connections posts a closure to the loop, and dispatchLoop runs it. Output
 * comes back through two subscriptions, which copy fresh state into the bridges and the status
 * item. The constructor wires all of this, draws once, then dispatches once for work already
 * waiting.
 */
#include "desktop/application/DesktopApplication.h"

#include <QApplication>
#include <cstdio>

#include "app/ApplicationRuntime.h"
#include "core/agents/AgentConnector.h"
#include "core/design/StatusText.h"
#include "core/platform/SystemLog.h"
#include "core/time/Calendar.h"
#include "desktop/application/AboutWindow.h"
#include "desktop/updates/UpdateOffer.h"
#include "platform/linux/EpollMainLoop.h"

namespace tovo::desktop {

namespace {

// Empty when the build has no feed: the menu then hides its update entry, updates_ stays null and
// checkForUpdates does nothing.
constexpr std::string_view releaseFeed = TOVO_RELEASE_FEED_URL;

}  // namespace

// Members are built in the header's order, so panel_ gets pointers to bridges that already exist.
// Some closures name members built later, such as panel_ in bridge_'s actions, so they must not be
// called while the members are still being built.
DesktopApplication::DesktopApplication(EpollMainLoop& loop, ApplicationRuntime& runtime,
                                       SystemLog& log, TrayItem* tray)
    : loop_(loop), runtime_(runtime), loopReady_(loop.descriptor(), QSocketNotifier::Read),
      bridge_(PanelActions{
          // The model is touched only from the loop's own dispatch, so that the timers it
          // sets are armed before the loop sleeps again.
          .toggle = [this] { loop_.post([this] { runtime_.model().toggle(); }); },
          .showAbout = [this] { showAbout(); },
          .quit = [] { QCoreApplication::quit(); },
          .closePanel = [this] { panel_.close(); },
          .recheckPulse =
              [this] { loop_.post([this] { runtime_.model().refreshPulseChannel(); }); },
      }),
      schedule_(ScheduleActions{
          .changePrefs =
              [this](PrefsEdit edit) {
                  // The edit is applied to the preferences as they stand when the closure runs, so
                  // two edits queued together build on each other and neither undoes the other.
                  loop_.post([this, edit = std::move(edit)] {
                      TovoModel& model = runtime_.model();
                      model.setPrefs(edit(model.prefs()));
                  });
              },
          .setLaunchAtLogin =
              [this](bool on) {
                  loop_.post([this, on] { runtime_.model().setLaunchAtLogin(on); });
              },
      }),
      connections_(AgentConnector{AgentEnvironment::current(
                       executablePath().value_or(std::filesystem::path("tovo")).string())},
                   loop_),
      // The connections are used on the loop only, like the model.
      agents_(AgentsActions{
          .connect =
              [this](AgentID agent) { loop_.post([this, agent] { connections_.connect(agent); }); },
          .disconnect =
              [this](AgentID agent) {
                  loop_.post([this, agent] { connections_.disconnect(agent); });
              },
          .refresh = [this] { loop_.post([this] { connections_.refresh(); }); },
      }),
      panel_(PanelObjects{.bridge = &bridge_,
                          .appearance = &appearance_,
                          .history = &history_,
                          .schedule = &schedule_,
                          .agents = &agents_},
             LazyPanel::fromModule(LazyPanel::modulePath()),
             [&log](const std::string& line) {
                 log.write(line);
                 std::fprintf(stderr, "%s\n", line.c_str());
             }),
      tray_(tray) {
    // Exactly one of tray_ and statusItem_ is set from here on, which is why later code tests each
    // before using it.
    if (tray_ != nullptr) {
        tray_->handOver([this](const DesktopRequest& request) { perform(request); },
                        [] { QCoreApplication::quit(); });
    } else {
        statusItem_ = std::make_unique<StatusItem>(
            StatusItem::Handlers{
                .togglePanel = [this](QPoint at) { togglePanel(at); },
                .openPanel =
                    [this](QPoint at) {
                        // Without the test, a request to open would close a panel that is already
                        // shown.
                        if (!panel_.isShown()) togglePanel(at);
                    },
                .toggle = [this] { loop_.post([this] { runtime_.model().toggle(); }); },
                .showAgents = [this] { panel_.showAgents(PanelAnchor{.icon = iconGeometry()}); },
                .showAbout = [this] { showAbout(); },
                .checkForUpdates = [this] { checkForUpdates(); },
                .quit = [] { QCoreApplication::quit(); },
            },
            !releaseFeed.empty());
    }
    appearance_.followDesktop();
    connect(&loopReady_, &QSocketNotifier::activated, this, &DesktopApplication::dispatchLoop);
    connect(&panel_, &LazyPanel::windowMade, this, &DesktopApplication::sectionsChanged);
    // Ticking starts when the panel shows and stops when it hides, so a closed panel does not ask
    // for it.
    connect(&panel_, &LazyPanel::shown, this,
            [this] { loop_.post([this] { runtime_.model().startTicking(); }); });
    connect(&panel_, &LazyPanel::hidden, this,
            [this] { loop_.post([this] { runtime_.model().stopTicking(); }); });
    modelSubscription_ = runtime_.model().subscribe([this](ModelProperty) { modelChanged(); });
    agentsSubscription_ = connections_.subscribe([this] { agentsChanged(); });
    // Fills the bridge and the icon before any change is reported, and before the status item is
    // shown.
    modelChanged();
    // Not even named without a feed, so that the module then links no network library.
    if constexpr (!releaseFeed.empty()) {
        updates_ = offerUpdates(QUrl(QString::fromUtf8(releaseFeed)), QStringLiteral(TOVO_VERSION),
                                loop_, [this](bool waiting) { setUpdateWaiting(waiting); });
    }
    if (statusItem_) statusItem_->show();
    // Work that arrived before the notifier existed.
    dispatchLoop();
}

// Defined here, where UpdateOffer is a complete type for its unique_ptr. Destruction runs against
// the declaration order: the two registrations go first, and the panel goes before the bridges it
// points to.
DesktopApplication::~DesktopApplication() = default;

void DesktopApplication::dispatchLoop() {
    // SIGTERM, SIGINT and the like arrive through the loop: end Qt's loop, and the caller
    // shuts the model down.
    if (loop_.dispatchReady() != 0) QCoreApplication::quit();
}

// Runs for a change of any property and redraws from the model's current state. The bridge is set
// first because agentsChanged, at the end, reads its state.
void DesktopApplication::modelChanged() {
    const TovoModel& model = runtime_.model();
    bridge_.setState(PanelState::of(model, loop_.now(), Calendar::system()));
    // Skipped while there is no window; windowMade calls sectionsChanged itself, so the first
    // views do not miss earlier changes.
    if (panel_.hasWindow()) sectionsChanged();
    const ControlStatus status = model.controlStatus();
    if (statusItem_) {
        statusItem_->setState(StatusItemState{model.isEnabled(), StatusText::holders(status.holds)},
                              StatusText::toolTip(status));
    }
    agentsChanged();
}

void DesktopApplication::sectionsChanged() {
    // Only the panel's views read these, and making them reads the calendar's texts in the
    // user's language: a session that never opens the panel never pages in that data.
    const TovoModel& model = runtime_.model();
    schedule_.setState(ScheduleState::of(model, Calendar::system()));
    history_.setState(HistoryState::of(model, Calendar::system(), loop_.now()));
}

// The result depends on both the connections and the panel's state, so a change in either leads
// here.
void DesktopApplication::agentsChanged() {
    agents_.setState(AgentsState::of(connections_, bridge_.state()));
}

void DesktopApplication::togglePanel(std::optional<QPoint> activation) {
    if (panel_.isShown()) {
        panel_.close();
    } else {
        panel_.open(PanelAnchor{.icon = iconGeometry(), .point = activation});
    }
}

// Afterwards the bridges and the status item keep the last state they were given.
void DesktopApplication::detach() {
    modelSubscription_.reset();
    agentsSubscription_.reset();
}

QRect DesktopApplication::iconGeometry() const {
    // A StatusNotifierItem host tells only the point of the click.
    return statusItem_ ? statusItem_->geometry() : QRect();
}

void DesktopApplication::setUpdateWaiting(bool waiting) {
    if (statusItem_) statusItem_->setUpdateWaiting(waiting);
    if (tray_ != nullptr) tray_->setUpdateWaiting(waiting);
}

void DesktopApplication::perform(const DesktopRequest& request) {
    // Without a point from the tray, the panel opens by the pointer.
    std::optional<QPoint> at;
    if (request.at) at = QPoint(request.at->x, request.at->y);
    switch (request.kind) {
    case DesktopRequest::Kind::none:
        return;
    case DesktopRequest::Kind::togglePanel:
        togglePanel(at);
        return;
    case DesktopRequest::Kind::openPanel:
        if (!panel_.isShown()) togglePanel(at);
        return;
    case DesktopRequest::Kind::showAgents:
        panel_.showAgents(PanelAnchor{.icon = iconGeometry(), .point = at});
        return;
    case DesktopRequest::Kind::showAbout:
        showAbout();
        return;
    case DesktopRequest::Kind::checkForUpdates:
        checkForUpdates();
        return;
    }
}

void DesktopApplication::showAbout() {
    panel_.close();
    // about_ is a QPointer, so it turns null if the window is deleted, and the next request makes
    // a new one. A window still alive is reused with the dark value it was made with.
    if (!about_) {
        about_ = new AboutWindow(
            AboutContent::installed(appearance_.dark(), [] { QCoreApplication::quit(); }));
    }
    about_->show();
    // show() does nothing for a window that is already visible, so the window is also brought
    // forward and asks for the focus.
    about_->raise();
    about_->activateWindow();
}

void DesktopApplication::checkForUpdates() {
    if (updates_) updates_->act();
}

}  // namespace tovo::desktop
