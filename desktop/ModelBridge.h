#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/time/Date.h"

namespace tovo {
class Calendar;
class TovoModel;
}  // namespace tovo

namespace tovo::desktop {

// What the views show of the model, as plain values.
struct PanelState {
    bool isEnabled = false;
    bool pausedForBattery = false;
    bool pulseHasChannel = true;
    std::optional<std::string> holders{};
    double sessionElapsed = 0;
    double lastSessionDuration = 0;
    double allTimeTotal = 0;
    // The switch's end as the status line names it ("until 18:00"), while one is set.
    std::optional<std::string> until{};
    // Why a running session cannot keep the machine awake right now.
    std::optional<std::string> keepAwakeFailure{};
    bool operator==(const PanelState&) const = default;

    static PanelState of(const TovoModel& model, Date now, const Calendar& calendar);
};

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
    Q_PROPERTY(bool pausedForBattery READ pausedForBattery NOTIFY stateChanged)
    Q_PROPERTY(QString holders READ holders NOTIFY stateChanged)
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
    bool pausedForBattery() const { return state_.pausedForBattery; }
    QString holders() const;
    QString sessionTime() const;
    QString statusLine() const;
    // On, not paused, and the activity pulse has no channel on this desktop.
    bool showsPulseNotice() const;
    // On, and nothing holds the machine awake right now: why, in the user's words, and the
    // keep-awake tool's own text.
    bool keepAwakeFails() const;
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
    // The small label's text as shown: upper-cased by Unicode's full mapping.
    Q_INVOKABLE QString upperCased(const QString& text) const;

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
