#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "core/design/PanelState.h"

namespace tovo::desktop {

// What the views ask for; the application routes each to the model or the window that does it.
struct PanelActions {
    std::function<void()> toggle;
    std::function<void()> showAbout;
    std::function<void()> quit;
    std::function<void()> closePanel;
    // Looks again for a channel for the activity pulse.
    std::function<void()> recheckPulse;
};

// The one way from the views to the model: its state as properties, its actions as
// invokable methods, and the panel's opening, closing and show-agents signals.
class ModelBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString sessionTime READ sessionTime NOTIFY stateChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY stateChanged)
    Q_PROPERTY(bool showsPulseNotice READ showsPulseNotice NOTIFY stateChanged)
    Q_PROPERTY(bool keepAwakeFails READ keepAwakeFails NOTIFY stateChanged)
    Q_PROPERTY(QString keepAwakeCause READ keepAwakeCause NOTIFY stateChanged)
    Q_PROPERTY(QString keepAwakeDetail READ keepAwakeDetail NOTIFY stateChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
public:
    explicit ModelBridge(PanelActions actions, QObject* parent = nullptr);

    void setState(const PanelState& state);
    const PanelState& state() const { return state_; }
    void setOpen(bool open);

    bool isEnabled() const { return state_.isEnabled; }
    QString sessionTime() const;
    QString statusLine() const;
    bool showsPulseNotice() const { return state_.showsPulseNotice(); }
    bool keepAwakeFails() const { return state_.keepAwakeFails(); }
    QString keepAwakeCause() const;
    QString keepAwakeDetail() const;
    bool isOpen() const { return isOpen_; }

    Q_INVOKABLE void toggle();
    // The main switch: setting the value it already has does nothing.
    Q_INVOKABLE void setEnabled(bool enabled);
    Q_INVOKABLE void showAbout();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void closePanel();
    Q_INVOKABLE void recheckPulse();

signals:
    void stateChanged();
    void isOpenChanged();
    void panelDidOpen();
    void panelDidClose();
    void panelShowsAgents();

private:
    PanelActions actions_;
    PanelState state_;
    bool isOpen_ = false;
};

}  // namespace tovo::desktop
