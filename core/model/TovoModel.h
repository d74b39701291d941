#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/control/ControlTarget.h"
#include "core/holds/AgentHold.h"
#include "core/holds/HoldTable.h"
#include "core/model/History.h"
#include "core/model/HistoryStore.h"
#include "core/model/LoginItem.h"
#include "core/model/Preferences.h"
#include "core/model/SwitchEnd.h"
#include "core/platform/Ports.h"
#include "core/platform/Registration.h"
#include "core/platform/Subscribers.h"
#include "core/time/Date.h"

namespace tovo {

class Calendar;

// The published properties, named for the change notices of subscribers.
enum class ModelProperty {
    isEnabled,
    history,
    pausedForBattery,
    holds,
    pulseHasChannel,
    loginItem,
    prefs,
    sessionElapsed,
    keepAwakeFailure,
    switchEnd,
};

// Decides whether the machine is kept awake, from the user's switch, the weekly schedule, the
// agents' holds and the battery; runs the keep-awake session, accounts and stores its time,
// and answers control requests. Everything runs on the main loop; the model reaches the
// system only through its ports, and destroying it cancels every timer, watch and
// subscription it holds.
class TovoModel final : public ControlTarget {
public:
    static constexpr int gridWeeks = 26;
    static constexpr Seconds pulseInterval{60};
    static constexpr Seconds pulseTolerance{6};
    // The running session's time is written to the store at every second pulse: a crash, or an
    // end that runs no code, loses at most that much. The pulse wakes the process anyway.
    static constexpr int pulsesPerCheckpoint = 2;
    static constexpr Seconds boundaryTolerance{30};
    static constexpr Seconds tickerInterval{1};
    // A keep-awake child that ends during a session is started again after a delay that
    // doubles up to the longest, and starts from the first again once a child has run steady.
    static constexpr Seconds keepAwakeFirstRetry{1};
    static constexpr Seconds keepAwakeLongestRetry{60};
    static constexpr Seconds keepAwakeRetryTolerance{0.5};
    // A child started again counts as holding the machine once it has run this long.
    static constexpr Seconds keepAwakeSettle{2};
    static constexpr Seconds keepAwakeSteady{60};
    // How far ahead the switch's end may lie.
    static constexpr Seconds switchEndHorizon{365 * 24 * 3600};

    TovoModel(Ports ports, std::filesystem::path storePath);
    ~TovoModel() override;
    TovoModel(const TovoModel&) = delete;
    TovoModel& operator=(const TovoModel&) = delete;

    // $XDG_DATA_HOME/Tovo/history.json. The application prepares the folder (PrivateFolder).
    static std::filesystem::path defaultStorePath();

    // Published properties. Subscribers hear of every real change, after it happened.
    bool isEnabled() const { return isEnabled_; }
    const History& history() const { return history_; }
    bool pausedForBattery() const { return pausedForBattery_; }
    const std::vector<AgentHold>& holds() const { return holds_; }
    bool pulseHasChannel() const { return pulseHasChannel_; }
    LoginItem loginItem() const { return loginItem_; }
    const Preferences& prefs() const { return prefs_; }
    Seconds sessionElapsed() const { return sessionElapsed_; }
    // While a session runs but its keep-awake child does not (it ended and could not yet be
    // started again): why. Nothing while all is well, and always nothing while off.
    const std::optional<std::string>& keepAwakeFailure() const { return keepAwakeFailure_; }
    // When the user's switch turns itself off again, while such an end is set.
    std::optional<Date> switchEnd() const;
    // Saves and re-evaluates the schedule when the value really changes.
    void setPrefs(Preferences prefs);
    Registration subscribe(std::function<void(ModelProperty)> changed);

    // The user's switch.
    void toggle();
    // Once, when the application terminates: accounts and saves, and ends the keep-awake
    // process.
    void shutdown();

    // While the panel is open the figures are kept live every second.
    void startTicking();
    void stopTicking();

    // The seven days of the current week, from the calendar's first weekday.
    std::vector<Date> weekDays() const;
    // Columns of seven days for the history grid, oldest first, the last being the week of
    // the given date.
    static std::vector<std::vector<Date>> gridColumns(Date endingIn, int weeks,
                                                      const Calendar& calendar);
    // The seconds recorded for the day of the date. The panel, which asks for many days at
    // once, passes the calendar it already holds.
    Seconds total(Date day) const;
    Seconds total(Date day, const Calendar& calendar) const;
    Seconds allTimeTotal() const { return history_.allTimeTotal(); }
    static int heatLevel(Seconds seconds);

    void setLaunchAtLogin(bool on);
    // Asks the pulse again whether it has a working channel (the desktop may have changed).
    void refreshPulseChannel();

    // ControlTarget
    ControlStatus controlStatus() const override;
    void turnOn() override;
    std::optional<ControlError> turnOnUntil(Date end) override;
    void turnOff() override;
    std::optional<ControlError> changeSchedule(const ScheduleChange& change) override;
    std::optional<ControlError> takeHold(std::string id, std::string agent, int32_t pid) override;
    void releaseHold(const std::string& id) override;

private:
    struct HoldWatch {
        int64_t token;
        Registration source;
    };

    // Session (keep-awake process and pulse)
    void beginSession();
    void endSession();
    void pulseFired();
    // Starts the keep-awake child; its failure's description when it cannot.
    std::optional<std::string> launchKeepAwake();
    void keepAwakeEnded(const std::string& reason);
    void keepAwakeDown(const std::string& reason, std::string_view logLine);
    void relaunchKeepAwake();
    void keepAwakeSettled();
    void keepAwakeSteadied();
    void afterKeepAwakeDelay(Seconds delay, void (TovoModel::*step)());

    // Schedule
    void applySchedule();
    void prefsChanged(const Preferences& old);
    std::optional<Date> nextBoundary(Date now) const;
    void scheduleBoundary(Date now);
    void clockChanged();

    // The switch's end
    void switchEndReached();
    void dropSwitchEnd();
    void moveSwitchEndToZone();
    void armSwitchEnd();
    bool scheduleOwns(Date now, const Calendar& calendar) const;

    // History and store
    void accrue(Date now);
    void foldOldDays(Date now);
    void noticeNewDay(Date now);
    void load();
    void save();
    void tick();

    // Holds
    void applyHoldEffects(const std::vector<HoldEffect>& effects);
    void holdsUpdated();
    // False when the process cannot be watched; no watch is kept then.
    bool watchProcess(const std::string& id, int32_t pid, int64_t token);
    void holdsChanged();

    // Battery, login item, sleep
    void checkBattery();
    void refreshLoginItem();
    void systemWillSleep();
    void systemDidWake();

    // Setters of the published properties that notify only on a real change.
    void setEnabled(bool enabled);
    void setPausedForBattery(bool paused);
    void setPulseHasChannel(bool hasChannel);
    void setSessionElapsed(Seconds elapsed);
    void setKeepAwakeFailure(std::optional<std::string> failure);
    void historyChanged() { notify(ModelProperty::history); }
    void notify(ModelProperty property);
    // The power port polls, where it must, only while a session runs or a pause is in place.
    void updatePowerInterest();
    std::string todayKey(Date now, const Calendar& calendar) const;

    Ports ports_;

    // Published
    bool isEnabled_ = false;
    History history_;
    bool pausedForBattery_ = false;
    std::vector<AgentHold> holds_;
    bool pulseHasChannel_ = false;
    LoginItem loginItem_ = LoginItem::off;
    Preferences prefs_;
    Seconds sessionElapsed_{0};
    std::optional<std::string> keepAwakeFailure_;

    // Private
    HistoryStore store_;
    std::unique_ptr<KeepAwakeProcess> keepAwakeProcess_;
    // The one pending step of keeping the child: its next start, or the wait until a started
    // child counts as holding or has run steady.
    Registration keepAwakeRecovery_;
    Seconds keepAwakeRetry_ = keepAwakeFirstRetry;
    // The last reason logged in this run of failures, so a child that keeps failing the same
    // way is logged once.
    std::optional<std::string> loggedKeepAwakeEnd_;
    HoldTable holdTable_;
    std::map<std::string, HoldWatch> holdWatches_;
    bool agentsOwnSession_ = false;
    Registration pulse_;
    int pulseCount_ = 0;
    Registration ticker_;
    Registration boundary_;
    bool isLoading_ = false;
    std::optional<std::string> manualOverrideDay_;
    // The local day the history was last published for.
    std::string shownDay_;
    bool wasCovered_ = false;
    std::optional<Date> mark_;
    std::optional<bool> powerInterest_;
    // A switch turned on until an end, while it runs.
    struct TimedSwitch {
        SwitchEnd end;
        // The day the user had decided for before the switch was turned on until its end; it
        // holds again once the end is reached.
        std::optional<std::string> overrideBefore;
        Registration timer;
    };
    std::optional<TimedSwitch> timedSwitch_;

    Subscribers<std::function<void(ModelProperty)>> subscribers_;

    // Declared last, so they are cancelled first when the model goes away.
    Registration systemEventsRegistration_;
    Registration powerNotifier_;
};

}  // namespace tovo
