#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <memory>

#include "core/agents/AgentConnections.h"
#include "core/platform/Registration.h"
#include "desktop/AgentsBridge.h"
#include "desktop/Appearance.h"
#include "desktop/HistoryBridge.h"
#include "desktop/LazyPanel.h"
#include "desktop/ModelBridge.h"
#include "desktop/ScheduleBridge.h"
#include "desktop/StatusItem.h"

namespace tovo {
class ApplicationRuntime;
class EpollMainLoop;
class SystemLog;
}  // namespace tovo

namespace tovo::desktop {

class AboutWindow;
class UpdateOffer;

// The application with a status item: runs the loop's work inside Qt's event loop, draws the
// model into the status item and the panel, and routes their actions back to the model.
class DesktopApplication : public QObject {
    Q_OBJECT
public:
    DesktopApplication(EpollMainLoop& loop, ApplicationRuntime& runtime, SystemLog& log);
    ~DesktopApplication() override;

private:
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
    Appearance appearance_;
    ModelBridge bridge_;
    HistoryBridge history_;
    ScheduleBridge schedule_;
    AgentConnections connections_;
    AgentsBridge agents_;
    LazyPanel panel_;
    std::unique_ptr<UpdateOffer> updates_;
    StatusItem statusItem_;
    QPointer<AboutWindow> about_;
    Registration modelSubscription_;
    Registration agentsSubscription_;
};

}  // namespace tovo::desktop
