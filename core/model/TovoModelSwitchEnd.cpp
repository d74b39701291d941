// The user's switch with an end: on for a while, or until a time of day.
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"

namespace tovo {

std::optional<Date> TovoModel::switchEnd() const {
    if (!timedSwitch_) return std::nullopt;
    return timedSwitch_->end.date;
}

std::optional<ControlError> TovoModel::turnOnUntil(Date end) {
    const Date now = ports_.loop.now();
    // Written so that a number that is no time at all (NaN) fails too.
    if (!(end > now && end - now <= switchEndHorizon)) {
        return ControlError::invalid("the end has to be in the next 365 days");
    }
    // A later end replaces an earlier one, but the day's decision from before the first holds.
    auto overrideBefore = timedSwitch_ ? timedSwitch_->overrideBefore : manualOverrideDay_;
    turnOn();
    // A session that failed to start has nothing to end.
    if (!isEnabled_) return std::nullopt;
    timedSwitch_.emplace(TimedSwitch{SwitchEnd::at(end, ports_.loop.calendar()),
                                     std::move(overrideBefore), Registration{}});
    armSwitchEnd();
    notify(ModelProperty::switchEnd);
    return std::nullopt;
}

void TovoModel::armSwitchEnd() {
    // No tolerance: the session is accounted up to the end and not a second beyond.
    timedSwitch_->timer =
        ports_.loop.at(timedSwitch_->end.date, Seconds{0}, [this] { switchEndReached(); });
}

void TovoModel::dropSwitchEnd() {
    if (!timedSwitch_) return;
    timedSwitch_.reset();
    notify(ModelProperty::switchEnd);
}

void TovoModel::moveSwitchEndToZone() {
    if (!timedSwitch_) return;
    auto moved = timedSwitch_->end.following(ports_.loop.calendar());
    if (moved == timedSwitch_->end) return;
    timedSwitch_->end = std::move(moved);
    armSwitchEnd();
    notify(ModelProperty::switchEnd);
}

// The switch gives up its claim as if it had never been turned on: agents that hold keep the
// session, and so does the schedule where it owns the moment; otherwise the session ends.
void TovoModel::switchEndReached() {
    if (!timedSwitch_) return;
    manualOverrideDay_ = std::move(timedSwitch_->overrideBefore);
    dropSwitchEnd();
    if (!isEnabled_) return;
    const Date now = ports_.loop.now();
    if (!holdTable_.holds().empty()) {
        agentsOwnSession_ = true;
    } else if (!scheduleOwns(now, ports_.loop.calendar())) {
        endSession();
    }
}

bool TovoModel::scheduleOwns(Date now, const Calendar& calendar) const {
    return prefs_.scheduleEnabled && prefs_.covers(now, calendar) &&
           manualOverrideDay_ != todayKey(now, calendar);
}

}  // namespace tovo
