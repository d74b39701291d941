/*
 * Runs a session from launch to final accounting and keeps its child process going in between.
 * mark_ is the moment from which time is still to be counted; it is empty while no child holds the
 * machine, so accrue() then adds nothing. When the child ends, a relaunch is scheduled, and the
 * new child has to settle and then run steady. These waits share the one slot keepAwakeRecovery_.
 */
#include <algorithm>
#include <string>

#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"

namespace tovo {

void TovoModel::beginSession() {
    if (isEnabled_) return;
    refreshPulseChannel();

    // Launched before any session state changes, so a failure leaves the model off and no session
    // counted.
    if (const auto failure = launchKeepAwake()) {
        ports_.log.write("tovo: failed to launch the keep-awake process: " + *failure);
        return;
    }
    mark_ = ports_.loop.now();
    setSessionElapsed(Seconds{0});
    history_.countSession();
    historyChanged();
    setEnabled(true);
    pulseCount_ = 0;
    pulse_ = ports_.loop.repeating(pulseInterval, pulseTolerance, [this] { pulseFired(); });
    ports_.pulse.post();
    save();
}

void TovoModel::endSession() {
    if (!isEnabled_) return;
    // Has to run while mark_ is still set, and before the elapsed time is taken as the last
    // session's duration below.
    accrue(ports_.loop.now());
    pulse_.reset();
    // A relaunch may be pending; left alone, it would start a child with no session to hold it
    // for.
    keepAwakeRecovery_.reset();
    if (keepAwakeProcess_) keepAwakeProcess_->terminate();
    keepAwakeProcess_.reset();
    keepAwakeRetry_ = keepAwakeFirstRetry;
    loggedKeepAwakeEnd_.reset();
    mark_.reset();
    agentsOwnSession_ = false;
    dropSwitchEnd();
    setEnabled(false);
    setKeepAwakeFailure(std::nullopt);
    if (history_.lastSessionDuration != sessionElapsed_) {
        history_.lastSessionDuration = sessionElapsed_;
        historyChanged();
    }
    save();
}

void TovoModel::pulseFired() {
    ports_.pulse.post();
    // With a pulse every 60 seconds and 2 to a checkpoint, the first pulse brings the count to 1
    // and returns; the second, after about 120 seconds, accounts and saves.
    if (++pulseCount_ < pulsesPerCheckpoint) return;
    pulseCount_ = 0;
    const Date now = ports_.loop.now();
    accrue(now);
    foldOldDays(now);
    save();
}

// Keeping the child

std::optional<std::string> TovoModel::launchKeepAwake() {
    auto launched = ports_.keepAwake.launch(
        ports_.applicationPid, [this](const std::string& reason) { keepAwakeEnded(reason); });
    if (auto* failure = std::get_if<LaunchFailure>(&launched)) return failure->description;
    keepAwakeProcess_ = std::get<std::unique_ptr<KeepAwakeProcess>>(std::move(launched));
    return std::nullopt;
}

// The session goes on, since the user, the schedule or the agents still want it, but nothing
// holds the machine: that time is not counted as kept awake, and the status says so.
void TovoModel::keepAwakeDown(const std::string& reason, std::string_view logLine) {
    // Counts the time up to the child's end. After a failed relaunch mark_ is already empty, so
    // nothing is added.
    accrue(ports_.loop.now());
    mark_.reset();
    if (loggedKeepAwakeEnd_ != reason) {
        ports_.log.write(std::string(logLine) + reason);
        loggedKeepAwakeEnd_ = reason;
    }
    setKeepAwakeFailure(reason);
    afterKeepAwakeDelay(keepAwakeRetry_, &TovoModel::relaunchKeepAwake);
    // The delay just used is doubled for the next failure: 1, 2, 4, 8, 16, 32, then 60 seconds, as
    // 64 is cut to the longest.
    keepAwakeRetry_ = std::min(keepAwakeRetry_ * 2, keepAwakeLongestRetry);
}

void TovoModel::keepAwakeEnded(const std::string& reason) {
    keepAwakeProcess_.reset();
    if (!isEnabled_) return;
    keepAwakeDown(reason, "tovo: the keep-awake process ended: ");
}

void TovoModel::relaunchKeepAwake() {
    if (const auto failure = launchKeepAwake()) {
        keepAwakeDown(*failure, "tovo: failed to launch the keep-awake process: ");
        return;
    }
    // Time counts again from the launch, although the failure stays published until the child has
    // settled.
    mark_ = ports_.loop.now();
    afterKeepAwakeDelay(keepAwakeSettle, &TovoModel::keepAwakeSettled);
}

// The retry delay is not reset yet, so a child that ends 10 seconds after its launch still meets
// the longer delay.
void TovoModel::keepAwakeSettled() {
    setKeepAwakeFailure(std::nullopt);
    loggedKeepAwakeEnd_.reset();
    // The 2 seconds already waited are taken off: steady comes 58 seconds from here, 60 after the
    // launch.
    afterKeepAwakeDelay(keepAwakeSteady - keepAwakeSettle, &TovoModel::keepAwakeSteadied);
}

void TovoModel::keepAwakeSteadied() {
    keepAwakeRetry_ = keepAwakeFirstRetry;
}

// Filling the slot replaces the step that was pending, so a child that ends while settling is not
// declared settled later.
void TovoModel::afterKeepAwakeDelay(Seconds delay, void (TovoModel::*step)()) {
    // A repeating timer measures the delay on the monotonic clock, unlike a wall-clock date;
    // it is cancelled before its step runs, so it fires once.
    keepAwakeRecovery_ = ports_.loop.repeating(delay, keepAwakeRetryTolerance, [this, step] {
        keepAwakeRecovery_.reset();
        (this->*step)();
    });
}

}  // namespace tovo
