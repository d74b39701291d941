#pragma once

#include <functional>

#include "desktop/panel/AgentsBridge.h"
#include "desktop/panel/HistoryBridge.h"
#include "desktop/panel/PanelObjects.h"
#include "desktop/panel/ScheduleBridge.h"

class QQuickView;

namespace tovo::desktop::samples {

// A history ending on Wednesday 10 June 2026 at 15:00 UTC, in a Monday-first week, with
// `secondsOf(n)` recorded n days before that Wednesday.
HistoryState historyOf(const std::function<double(int)>& secondsOf);
// Working days of a few hours, weekends mostly off, and a quiet stretch in the spring.
double workingDays(int daysBefore);
// Weekdays 09:00 to 17:00 in a Monday-first week, the schedule switched on or off.
ScheduleState officeHours(bool enabled);
// One agent in each state the list can show.
AgentsState everyAgentState();

// The sections' bridges in set states, with no actions behind them.
class SampleSections {
public:
    SampleSections(const HistoryState& history, const ScheduleState& schedule,
                   const AgentsState& agents);
    PanelObjects objects(ModelBridge& bridge, AppearanceSettings& appearance);

private:
    HistoryBridge history_;
    ScheduleBridge schedule_{ScheduleActions{}};
    AgentsBridge agents_{AgentsActions{}};
};

// Loads the panel into the view, sized to it; false, with the errors printed, when it does not
// load.
bool loadPanel(QQuickView& view, const PanelObjects& objects);

}  // namespace tovo::desktop::samples
