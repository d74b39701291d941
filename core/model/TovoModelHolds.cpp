/*
 * Takes and releases the holds by which agents keep the machine awake, each tied to a process.
 * holdTable_ answers each change with effects, which are carried out here as watches added or
 * dropped. holdsUpdated() then compares the table with the published holds_ and, on a real change,
 * lets holdsChanged() start or end the session. A release on request and the exit of a process
 * both pass through applyHoldEffects().
 */
#include <string>

#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"

namespace tovo {

std::optional<ControlError> TovoModel::takeHold(std::string id, std::string agent, int32_t pid) {
    if (id.empty() || agent.empty()) {
        return ControlError::invalid("a hold needs an id and an agent");
    }
    if (!canBeAgentProcess(pid) || !ports_.processes.isAlive(pid)) {
        return ControlError::invalid("process " + std::to_string(pid) + " is not running");
    }
    if (id.size() > HoldTable::longestID || agent.size() > HoldTable::longestAgent) {
        return ControlError::invalid(
            "a hold id is at most " + std::to_string(HoldTable::longestID) +
            " bytes and an agent name at most " + std::to_string(HoldTable::longestAgent));
    }
    // An id already in the table is let through even when the table is full, since it takes no
    // further place.
    if (!holdTable_.holds().contains(id) && holdTable_.holds().size() >= HoldTable::mostHolds) {
        return ControlError::invalid("too many holds: Tovo takes at most " +
                                     std::to_string(HoldTable::mostHolds) + " at a time");
    }
    for (const auto& effect :
         holdTable_.hold(AgentHold{std::move(id), std::move(agent), pid, ports_.loop.now()})) {
        // A hold whose process cannot be watched would outlive it and keep the machine awake.
        if (effect.kind == HoldEffect::Kind::watch &&
            !watchProcess(effect.id, effect.pid, effect.token)) {
            holdTable_.release(effect.id);
            return ControlError::invalid("cannot watch process " + std::to_string(pid) +
                                         ", so its hold could not end with it");
        }
    }
    holdsUpdated();
    // On a low battery this ends at once the session that the hold has just started.
    checkBattery();
    return std::nullopt;
}

void TovoModel::releaseHold(const std::string& id) {
    applyHoldEffects(holdTable_.release(id));
}

void TovoModel::applyHoldEffects(const std::vector<HoldEffect>& effects) {
    for (const auto& effect : effects) {
        if (effect.kind == HoldEffect::Kind::unwatch) {
            holdWatches_.erase(effect.id);
        } else {
            watchProcess(effect.id, effect.pid, effect.token);
        }
    }
    holdsUpdated();
}

void TovoModel::holdsUpdated() {
    auto ordered = holdTable_.ordered();
    // Stopping here when nothing changed keeps a repeated release from touching the session.
    if (ordered == holds_) return;
    holds_ = std::move(ordered);
    notify(ModelProperty::holds);
    holdsChanged();
}

bool TovoModel::watchProcess(const std::string& id, int32_t pid, int64_t token) {
    auto source = ports_.processes.watchExit(
        pid, [this, id, token] { applyHoldEffects(holdTable_.processExited(id, token)); });
    if (!source) return false;
    holdWatches_.insert_or_assign(id, HoldWatch{token, std::move(*source)});
    // The check comes after the watch is made, so an exit just before it is noticed too. True
    // means that the watch could be made, not that the process still runs: if it has ended, its
    // hold is taken out before this returns.
    if (canBeAgentProcess(pid) && ports_.processes.isAlive(pid)) return true;
    // The process ended before its watch existed, so the watch may never report it.
    applyHoldEffects(holdTable_.processExited(id, token));
    return true;
}

void TovoModel::holdsChanged() {
    if (!holds_.empty()) {
        if (!isEnabled_ && !pausedForBattery_) {
            beginSession();
            // beginSession() can fail to launch, so ownership follows whether a session really
            // runs. A session that was already on keeps its owner.
            agentsOwnSession_ = isEnabled_;
        }
        return;
    }
    const Date now = ports_.loop.now();
    const Calendar calendar = ports_.loop.calendar();
    // A decision by the user today takes the schedule's claim away, so an agents' session inside
    // the window still ends with the last hold.
    const bool scheduleOwnsNow = prefs_.scheduleEnabled && prefs_.covers(now, calendar) &&
                                 manualOverrideDay_ != todayKey(now, calendar);
    if (!scheduleOwnsNow && isEnabled_ && agentsOwnSession_) {
        endSession();
    } else {
        // The session, if one runs, goes on without the agents. Say they started it at 8:50 and
        // the window is 9:00 to 17:00: when the last hold goes at 10:00, the schedule keeps the
        // session, and applySchedule() ends it at 17:00.
        agentsOwnSession_ = false;
    }
}

}  // namespace tovo
