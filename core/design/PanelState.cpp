/*
 * Copies the model's state into plain values once; the other methods derive the panel's texts from
 * that copy alone. A battery pause outranks the rest: it hides the holders, the pulse notice and
 * the keep-awake failure, and sets the status line by itself.
 */
#include "core/design/PanelState.h"

#include "core/design/StatusText.h"
#include "core/design/SwitchEndText.h"
#include "core/design/TimeFormat.h"
#include "core/model/TovoModel.h"

namespace tovo {

PanelState PanelState::of(const TovoModel& model, Date now, const Calendar& calendar) {
    const std::optional<Date> end = model.switchEnd();
    return PanelState{
        .isEnabled = model.isEnabled(),
        .pausedForBattery = model.pausedForBattery(),
        .pulseHasChannel = model.pulseHasChannel(),
        .holders = StatusText::holders(model.controlStatus().holds),
        .sessionElapsed = model.sessionElapsed().count(),
        .lastSessionDuration = model.history().lastSessionDuration.count(),
        .allTimeTotal = model.allTimeTotal().count(),
        .until = end ? std::optional(untilText(*end, now, calendar)) : std::nullopt,
        .keepAwakeFailure = model.keepAwakeFailure(),
    };
}

std::optional<std::string> PanelState::shownHolders() const {
    return pausedForBattery ? std::nullopt : holders;
}

// While the switch is off, the last session's length stands in for the running time.
std::string PanelState::sessionTime() const {
    return stopwatch(isEnabled ? sessionElapsed : lastSessionDuration);
}

std::string PanelState::statusLine() const {
    if (pausedForBattery) return "Paused · low battery";
    if (isEnabled) {
        // A keep-awake failure outranks a missing pulse channel, and the end time is added to
        // whichever text was chosen.
        std::string line = keepAwakeFails()  ? "On · trying again"
                           : pulseHasChannel ? "Current session"
                                             : "No activity pulse";
        if (until) line += " · " + *until;
        return line;
    }
    if (allTimeTotal > 0) return "Last session";
    return "Turn on to start tracking";
}

bool PanelState::showsPulseNotice() const {
    // Excludes a keep-awake failure, so the two problems are not shown together.
    return isEnabled && !pulseHasChannel && !pausedForBattery && !keepAwakeFails();
}

bool PanelState::keepAwakeFails() const {
    return isEnabled && keepAwakeFailure && !pausedForBattery;
}

std::string PanelState::keepAwakeCause() const {
    // keepAwakeFails() also checks that a failure is present, so it has to come before the
    // dereference.
    return keepAwakeFails() ? StatusText::keepAwakeCause(*keepAwakeFailure) : std::string();
}

std::string PanelState::keepAwakeDetail() const {
    return keepAwakeFails() ? *keepAwakeFailure : std::string();
}

}  // namespace tovo
