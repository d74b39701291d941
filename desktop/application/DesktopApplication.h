#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <memory>

#include "app/DesktopHandover.h"
#include "core/agents/AgentConnections.h"
#include "core/platform/Registration.h"
#include "desktop/application/LazyPanel.h"
#include "desktop/application/StatusItem.h"
#include "desktop/panel/AgentsBridge.h"
#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/HistoryBridge.h"
#include "desktop/panel/ModelBridge.h"
#include "desktop/panel/ScheduleBridge.h"

namespace tovo {
class ApplicationRuntime;
class EpollMainLoop;
class SystemLog;
}  // namespace tovo

namespace tovo::desktop {

class AboutWindow;
class UpdateOffer;

// The application's windows: runs the loop's work inside Qt's event loop (the loop's one
// descriptor, which gathers its timers, bus and sockets, wakes Qt), draws the model into the
// panel and routes the panel's actions back to the model. With tray null it shows its own
// status item, for an XEmbed tray; else the application's tray item hands its requests here.
class DesktopApplication : public QObject {
    Q_OBJECT
public:
    DesktopApplication(EpollMainLoop& loop, ApplicationRuntime& runtime, SystemLog& log,
                       TrayItem* tray);
    ~DesktopApplication() override;

    void perform(const DesktopRequest& request);
    // Stops following the model and the agents, for an exit that leaves no display to draw on.
    void detach();

private:
    QRect iconGeometry() const;
    void setUpdateWaiting(bool waiting);
    void dispatchLoop();
    void modelChanged();
    void sectionsChanged();
    void agentsChanged();
    void togglePanel(std::optional<QPoint> activation);
    void showAbout();
    void checkForUpdates();

    EpollMainLoop& loop_;
    ApplicationRuntime& runtime_;
    QSocketNotifier loopReady_;
    AppearanceSettings appearance_;
    ModelBridge bridge_;
    HistoryBridge history_;
    ScheduleBridge schedule_;
    AgentConnections connections_;
    AgentsBridge agents_;
    LazyPanel panel_;
    std::unique_ptr<UpdateOffer> updates_;
    TrayItem* tray_;
    std::unique_ptr<StatusItem> statusItem_;
    QPointer<AboutWindow> about_;
    Registration modelSubscription_;
    Registration agentsSubscription_;
};

}  // namespace tovo::desktop
