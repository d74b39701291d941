/*
 * Builds a status snapshot by copying from the preferences and agent holds, so later changes to
 * either don't reach it; keepAwakeFailure and until stay absent unless set afterwards.
 */
#include "core/control/ControlStatus.h"

namespace tovo {

// Days keep the iteration order of prefs.days, so that must be ascending.
ControlStatus::ControlStatus(bool on, bool pausedForBattery, const Preferences& prefs,
                             const std::vector<AgentHold>& agentHolds)
    : on(on), pausedForBattery(pausedForBattery), schedule{prefs.scheduleEnabled,
                                                           {prefs.days.begin(), prefs.days.end()},
                                                           Preferences::clock(prefs.startMinutes),
                                                           Preferences::clock(prefs.endMinutes)} {
    holds.reserve(agentHolds.size());
    for (const auto& hold : agentHolds) {
        holds.push_back({hold.id, hold.agent, hold.pid, hold.since});
    }
}

}  // namespace tovo
