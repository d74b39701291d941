/*
 * Turns a snapshot of the model into plain values and into the texts the views show.
 * PanelState::of builds the snapshot, setState stores it and signals the change, and the getters
 * work out their answers from the stored copy each time they are read. Requests travel the other
 * way, through callbacks that may be empty; they leave the stored state alone, so the views see a
 * result only once a new snapshot is set.
 */
#include "desktop/ModelBridge.h"

#include "core/design/MicroLabel.h"
#include "core/design/StatusText.h"
#include "core/design/SwitchEndText.h"
#include "core/design/TimeFormat.h"
#include "core/model/TovoModel.h"

namespace tovo::desktop {

// Durations become plain counts and the switch's end becomes finished text, so two snapshots that
// would read the same compare equal in setState.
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

ModelBridge::ModelBridge(PanelActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

void ModelBridge::setState(const PanelState& state) {
    // An equal snapshot emits nothing, which spares the views a needless refresh. One signal
    // serves every property except isOpen, so a change in any field makes them all be read again.
    if (state == state_) return;
    state_ = state;
    emit stateChanged();
}

void ModelBridge::setOpen(bool open) {
    if (open == isOpen_) return;
    isOpen_ = open;
    emit isOpenChanged();
}

QString ModelBridge::holders() const {
    // While paused for the battery nobody is shown holding it.
    if (state_.pausedForBattery || !state_.holders) return {};
    return QString::fromStdString(*state_.holders);
}

QString ModelBridge::sessionTime() const {
    return QString::fromStdString(
        stopwatch(state_.isEnabled ? state_.sessionElapsed : state_.lastSessionDuration));
}

QString ModelBridge::statusLine() const {
    // The order of the tests is the order of importance: the battery pause hides everything else,
    // and a keep-awake failure hides a missing pulse channel. Enabled, without a channel and with
    // an end set, the line reads "No activity pulse · until 18:00".
    if (state_.pausedForBattery) return QStringLiteral("Paused · low battery");
    if (state_.isEnabled) {
        QString line = keepAwakeFails()         ? QStringLiteral("On · trying again")
                       : state_.pulseHasChannel ? QStringLiteral("Current session")
                                                : QStringLiteral("No activity pulse");
        if (state_.until) line += QStringLiteral(" · ") + QString::fromStdString(*state_.until);
        return line;
    }
    if (state_.allTimeTotal > 0) return QStringLiteral("Last session");
    return QStringLiteral("Turn on to start tracking");
}

bool ModelBridge::showsPulseNotice() const {
    return state_.isEnabled && !state_.pulseHasChannel && !state_.pausedForBattery &&
           !keepAwakeFails();
}

bool ModelBridge::keepAwakeFails() const {
    return state_.isEnabled && state_.keepAwakeFailure && !state_.pausedForBattery;
}

QString ModelBridge::keepAwakeCause() const {
    // This check also guarantees that keepAwakeFailure holds a value, which the dereference below
    // relies on.
    if (!keepAwakeFails()) return {};
    return QString::fromStdString(StatusText::keepAwakeCause(*state_.keepAwakeFailure));
}

QString ModelBridge::keepAwakeDetail() const {
    if (!keepAwakeFails()) return {};
    return QString::fromStdString(*state_.keepAwakeFailure);
}

void ModelBridge::toggle() {
    if (actions_.toggle) actions_.toggle();
}

void ModelBridge::setEnabled(bool enabled) {
    // The only action available is a flip, so the wanted value is compared with the last snapshot
    // first.
    if (enabled != state_.isEnabled) toggle();
}

void ModelBridge::showAbout() {
    if (actions_.showAbout) actions_.showAbout();
}

void ModelBridge::quit() {
    if (actions_.quit) actions_.quit();
}

void ModelBridge::recheckPulse() {
    if (actions_.recheckPulse) actions_.recheckPulse();
}

void ModelBridge::closePanel() {
    if (actions_.closePanel) actions_.closePanel();
}

QString ModelBridge::upperCased(const QString& text) const {
    return QString::fromStdString(MicroLabel::upperCased(text.toStdString()));
}

}  // namespace tovo::desktop
