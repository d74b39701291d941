/*
 * Builds the model from its ports and stored state, publishes its properties and turns the user's
 * switch, the weekly schedule and control requests into starts and ends of a session. Its setters
 * store a value first and then tell subscribers, so a notice finds the new value in place. The
 * schedule is not polled: applySchedule() judges the present moment, acts, and arms one timer for
 * the next moment at which the answer may differ, which calls it again. Between those calls,
 * manualOverrideDay_ and wasCovered_ carry what it has to remember.
 */
#include "core/model/TovoModel.h"

#include <algorithm>

#include "core/platform/Environment.h"
#include "core/time/Calendar.h"

namespace tovo {

TovoModel::TovoModel(Ports ports, std::filesystem::path storePath)
    : ports_(ports), store_(std::move(storePath)) {
    pulseHasChannel_ = ports_.pulse.hasChannel();
    load();
    systemEventsRegistration_ = ports_.systemEvents.subscribe({
        .willSleep = [this] { systemWillSleep(); },
        .didWake = [this] { systemDidWake(); },
        .clockChanged = [this] { clockChanged(); },
    });
    // The battery is first examined when the power sources next change.
    powerNotifier_ = ports_.power.subscribe([this] { checkBattery(); });
    // load() has to come first: a session begun here saves at once, and without the loaded state
    // that would store an empty history and default preferences.
    applySchedule();
}

// Accounts and saves nothing: the time since the last accrual is kept only if shutdown() ran
// before.
TovoModel::~TovoModel() = default;

std::filesystem::path TovoModel::defaultStorePath() {
    return applicationSupportFolder(processEnvironment()) / "history.json";
}

// Observation

Registration TovoModel::subscribe(std::function<void(ModelProperty)> changed) {
    return subscribers_.add(std::move(changed));
}

void TovoModel::notify(ModelProperty property) {
    subscribers_.forEach([property](const auto& subscriber) { subscriber(property); });
}

void TovoModel::setEnabled(bool enabled) {
    if (isEnabled_ == enabled) return;
    isEnabled_ = enabled;
    notify(ModelProperty::isEnabled);
    updatePowerInterest();
}

void TovoModel::setPausedForBattery(bool paused) {
    if (pausedForBattery_ == paused) return;
    pausedForBattery_ = paused;
    notify(ModelProperty::pausedForBattery);
    updatePowerInterest();
}

void TovoModel::setPulseHasChannel(bool hasChannel) {
    if (pulseHasChannel_ == hasChannel) return;
    pulseHasChannel_ = hasChannel;
    notify(ModelProperty::pulseHasChannel);
}

void TovoModel::setSessionElapsed(Seconds elapsed) {
    if (sessionElapsed_ == elapsed) return;
    sessionElapsed_ = elapsed;
    notify(ModelProperty::sessionElapsed);
}

void TovoModel::setKeepAwakeFailure(std::optional<std::string> failure) {
    if (keepAwakeFailure_ == failure) return;
    keepAwakeFailure_ = std::move(failure);
    notify(ModelProperty::keepAwakeFailure);
}

void TovoModel::refreshPulseChannel() {
    setPulseHasChannel(ports_.pulse.hasChannel());
}

void TovoModel::updatePowerInterest() {
    const bool interested = isEnabled_ || pausedForBattery_;
    // powerInterest_ starts empty, which equals neither true nor false, so the first call reaches
    // the port whatever the answer.
    if (powerInterest_ == interested) return;
    powerInterest_ = interested;
    ports_.power.setInterested(interested);
}

std::string TovoModel::todayKey(Date now, const Calendar& calendar) const {
    return calendar.dayKey(now);
}

// The user's switch and termination

void TovoModel::toggle() {
    const Date now = ports_.loop.now();
    // Set whichever way the switch goes, so the schedule starts nothing more today. It stays set
    // even if beginSession() fails to launch.
    manualOverrideDay_ = todayKey(now, ports_.loop.calendar());
    setPausedForBattery(false);
    if (isEnabled_) {
        endSession();
    } else {
        beginSession();
    }
}

void TovoModel::shutdown() {
    accrue(ports_.loop.now());
    // The session is still on at this point, so its length so far is recorded as endSession()
    // would record it.
    if (isEnabled_ && history_.lastSessionDuration != sessionElapsed_) {
        history_.lastSessionDuration = sessionElapsed_;
        historyChanged();
    }
    save();
    // A pending relaunch is cancelled too, or it could start another child after this one is
    // ended.
    keepAwakeRecovery_.reset();
    if (keepAwakeProcess_) {
        keepAwakeProcess_->terminate();
        keepAwakeProcess_.reset();
    }
}

// Preferences and the schedule

void TovoModel::setPrefs(Preferences prefs) {
    Preferences old = std::exchange(prefs_, std::move(prefs));
    if (!(prefs_ == old)) notify(ModelProperty::prefs);
    prefsChanged(old);
}

void TovoModel::prefsChanged(const Preferences& old) {
    if (isLoading_ || prefs_ == old) return;
    save();
    applySchedule();
}

void TovoModel::applySchedule() {
    boundary_.reset();
    if (!prefs_.scheduleEnabled || pausedForBattery_) {
        // Forgetting the coverage keeps a switched-off schedule from looking like the end of a
        // window later. No timer is armed on this path, so the next evaluation has to come from
        // elsewhere, such as a change of preferences.
        wasCovered_ = false;
        return;
    }
    const Date now = ports_.loop.now();
    const Calendar calendar = ports_.loop.calendar();
    const std::string today = todayKey(now, calendar);
    // The override lapses at the first evaluation on another day, which the midnight boundary
    // brings about. If the window covers that moment, a session the user switched off the day
    // before can start again.
    if (manualOverrideDay_ && *manualOverrideDay_ != today) manualOverrideDay_.reset();

    const bool covered = prefs_.covers(now, calendar);
    enum class Action { none, start, end } action = Action::none;
    // Only the edge counts, not merely being outside the window: with a window from 9:00 to 17:00,
    // a session switched on at 20:00 is left alone, while one running at 17:00 ends. The test
    // precedes the override's, which would otherwise shield the second session.
    if (wasCovered_ && !covered) {
        // The window has just ended; it ends even a session switched on by hand today, unless
        // the switch was given an end of its own, which then decides.
        if (isEnabled_ && !timedSwitch_) action = Action::end;
    } else if (manualOverrideDay_ == today) {
        // The user has decided for today.
    } else if (covered && !isEnabled_) {
        // This needs no edge, so a launch that failed is tried again at the next evaluation inside
        // the window.
        action = Action::start;
    }
    wasCovered_ = covered;

    if (action == Action::start) {
        beginSession();
    } else if (action == Action::end) {
        if (!holdTable_.holds().empty()) {
            // The session passes to the agents, and holdsChanged() can end it once the last hold
            // is gone.
            agentsOwnSession_ = true;
        } else {
            endSession();
        }
    }
    scheduleBoundary(now);
}

// Midnight is a candidate besides the two edges because the override depends on the day and the
// edges are taken on today's date only. With edges at 540 and 1020 minutes (9:00 and 17:00), noon
// gives 17:00 and 18:00 gives the next midnight.
std::optional<Date> TovoModel::nextBoundary(Date now) const {
    const Calendar calendar = ports_.loop.calendar();
    std::vector<Date> candidates;
    for (const int minutes : {prefs_.startMinutes, prefs_.endMinutes}) {
        if (auto date = calendar.dateOnDay(now, minutes / 60, minutes % 60)) {
            candidates.push_back(*date);
        }
    }
    if (auto start = calendar.startOfDay(now)) {
        if (auto next = calendar.addingDays(1, *start)) candidates.push_back(*next);
    }
    std::optional<Date> earliest;
    for (const Date candidate : candidates) {
        // Strictly later than now, or a timer firing exactly on its edge would be set for the same
        // moment again.
        if (candidate > now && (!earliest || candidate < *earliest)) earliest = candidate;
    }
    return earliest;
}

void TovoModel::scheduleBoundary(Date now) {
    const auto next = nextBoundary(now);
    if (!next) return;
    boundary_ = ports_.loop.at(*next, boundaryTolerance, [this] { applySchedule(); });
}

void TovoModel::clockChanged() {
    moveSwitchEndToZone();
    // Replaces the pending boundary, whose moment was computed from the earlier clock or zone.
    applySchedule();
}

// Control target

ControlStatus TovoModel::controlStatus() const {
    ControlStatus status{.on = isEnabled_,
                         .pausedForBattery = pausedForBattery_,
                         .schedule = prefs_.scheduleStatus(),
                         .holds = {},
                         .keepAwakeFailure = keepAwakeFailure_,
                         .until = switchEnd()};
    status.holds.reserve(holds_.size());
    for (const auto& hold : holds_) {
        status.holds.push_back({hold.id, hold.agent, hold.pid, hold.since});
    }
    return status;
}

void TovoModel::turnOn() {
    // Dropped even when a session already runs, so a plain switch-on has no end. turnOnUntil()
    // relies on this order: it calls here first and sets its own end afterwards.
    dropSwitchEnd();
    if (isEnabled_) {
        // The running session becomes the user's and no longer ends with the last hold.
        agentsOwnSession_ = false;
    } else {
        toggle();
    }
}

void TovoModel::turnOff() {
    // Going through toggle() also records the user's decision for today; while already off,
    // nothing is recorded.
    if (isEnabled_) toggle();
}

std::optional<ControlError> TovoModel::changeSchedule(const ScheduleChange& change) {
    auto applied = prefs_.applying(change);
    // A rejected change returns before setPrefs(), so the preferences, the store and the pending
    // boundary stay as they were.
    if (auto* error = std::get_if<ControlError>(&applied)) return *error;
    setPrefs(std::get<Preferences>(std::move(applied)));
    return std::nullopt;
}

}  // namespace tovo
