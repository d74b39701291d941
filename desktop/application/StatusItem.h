#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <vector>

#include "core/design/StatusItemState.h"
#include "core/design/StatusMenu.h"
#include "desktop/application/XEmbedTrayInk.h"

namespace tovo::desktop {

// The status item: the cup in the tray, its tool tip, and its menu built from the design's
// entries. Clicks go to the handlers the application gives.
class StatusItem : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(QPoint)> togglePanel;  // with the activation point
        std::function<void(QPoint)> openPanel;
        std::function<void()> toggle;
        std::function<void()> showAgents;
        std::function<void()> showAbout;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
    };
    StatusItem(Handlers handlers, bool offersUpdates, QObject* parent = nullptr);

    void show();
    // The menu follows the state; the tool tip and accessible name say toolTip.
    void setState(const StatusItemState& state, const std::string& toolTip);
    void setUpdateWaiting(bool waiting);
    QRect geometry() const { return tray_.geometry(); }

    // The cup at the tray's sizes in one ink; off is the same cup empty, at full strength.
    static QIcon cupIcon(bool on, QColor ink);

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void refreshMenu();

    Handlers handlers_;
    bool offersUpdates_;
    XEmbedTrayInk ink_;
    QSystemTrayIcon tray_;
    QMenu menu_;
    std::vector<QAction*> actions_;  // one per menu entry, separators included
    StatusItemState state_;
    std::string toolTip_;
    bool updateWaiting_ = false;
};

}  // namespace tovo::desktop
