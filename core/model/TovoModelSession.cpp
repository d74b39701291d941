#include <string>

#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"

namespace tovo {

void TovoModel::beginSession() {
    if (isEnabled_) return;
    if (!trustPromptShown_ && !ports_.pulse.isTrusted(false)) {
        trustPromptShown_ = true;
        ports_.pulse.isTrusted(true);
    }
    refreshTrust();

    auto launched = ports_.keepAwake.launch(ports_.applicationPid);
    if (auto* failure = std::get_if<LaunchFailure>(&launched)) {
        ports_.log.write("tovo: failed to launch caffeinate: " + failure->description);
        return;
    }
    caffeinate_ = std::get<std::unique_ptr<KeepAwakeProcess>>(std::move(launched));
    mark_ = ports_.loop.now();
    setSessionElapsed(Seconds{0});
    history_.sessionCount += 1;
    historyChanged();
    setEnabled(true);
    pulseCount_ = 0;
    pulse_ = ports_.loop.repeating(pulseInterval, pulseTolerance, [this] { pulseFired(); });
    ports_.pulse.post();
    save();
}

void TovoModel::endSession() {
    if (!isEnabled_) return;
    accrue(ports_.loop.now());
    pulse_.reset();
    // The child may already be gone; asking it to end then does nothing.
    if (caffeinate_) caffeinate_->terminate();
    caffeinate_.reset();
    mark_.reset();
    agentsOwnSession_ = false;
    dropSwitchEnd();
    setEnabled(false);
    if (history_.lastSessionDuration != sessionElapsed_) {
        history_.lastSessionDuration = sessionElapsed_;
        historyChanged();
    }
    save();
}

void TovoModel::pulseFired() {
    ports_.pulse.post();
    if (++pulseCount_ < pulsesPerCheckpoint) return;
    pulseCount_ = 0;
    const Date now = ports_.loop.now();
    accrue(now);
    foldOldDays(now);
    save();
}

}  // namespace tovo
