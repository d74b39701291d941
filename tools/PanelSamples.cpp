// Set states of the panel's sections, for the screenshots and the panel benchmark.
#include "tools/PanelSamples.h"

#include <QQmlEngine>
#include <QQuickView>
#include <algorithm>
#include <cstdio>

#include "core/agents/TovoCommand.h"
#include "core/design/TimeFormat.h"
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"
#include "core/time/CivilDate.h"
#include "desktop/panel/Theme.h"

namespace tovo::desktop::samples {

HistoryState historyOf(const std::function<double(int)>& secondsOf) {
    const Calendar calendar("UTC", "en_GB");
    const int64_t today = CivilDate{2026, 6, 10}.days();
    // 10 June 2026 is a Wednesday, so two days earlier is the Monday that starts its week.
    const int64_t monday = today - 2;
    const auto day = [&](int64_t civilDay) {
        const int64_t before = today - civilDay;
        HistoryDay out;
        out.civilDay = civilDay;
        out.date = static_cast<double>(civilDay) * 86400;
        // Day 0, 1 January 1970, was a Thursday, number 4; 11 is 4 + 7, which keeps the sum
        // positive for days before 1970 too. For 10 June 2026, day 20614, the remainder is 6 and
        // (6 + 11) % 7 = 3, Wednesday.
        const auto weekday = static_cast<size_t>(((civilDay % 7) + 11) % 7);  // 0 = Sunday
        out.letter = calendar.veryShortWeekdaySymbols()[weekday];
        out.weekdayName = calendar.shortWeekdaySymbols()[weekday];
        // Thursday to Sunday of this week lie ahead; they get zero, and secondsOf is never asked
        // about a negative number of days.
        out.seconds = before >= 0 ? secondsOf(before) : 0;
        out.duration = duration(out.seconds);
        out.level = TovoModel::heatLevel(Seconds{out.seconds});
        out.isToday = before == 0;
        out.isFuture = before < 0;
        return out;
    };
    HistoryState state;
    state.localeId = calendar.localeId();
    double weekMaximum = 0;
    double weekSeconds = 0;
    for (int i = 0; i < 7; ++i) {
        state.week.push_back(day(monday + i));
        weekMaximum = std::max(weekMaximum, state.week.back().seconds);
        weekSeconds += state.week.back().seconds;
    }
    // A second pass, because the bars are scaled to the week's maximum, known only once all seven
    // days are in.
    for (HistoryDay& d : state.week)
        d.barHeight = HistoryState::barHeight(d.seconds, weekMaximum);
    double gridSeconds = 0;
    for (int c = 0; c < TovoModel::gridWeeks; ++c) {
        std::vector<HistoryDay> column;
        for (int r = 0; r < 7; ++r) {
            // Columns run from oldest to newest: the last one starts on this week's Monday, and
            // column 0 starts gridWeeks - 1 weeks before it.
            column.push_back(day(monday - 7 * (TovoModel::gridWeeks - 1 - c) + r));
            gridSeconds += column.back().seconds;
        }
        state.grid.push_back(std::move(column));
    }
    state.rowLetters = {"M", "", "W", "", "F", "", ""};
    state.weekTotal = duration(weekSeconds);
    state.gridTotal = duration(gridSeconds);
    double allTime = 0;
    for (int n = 0; n < 400; ++n)
        allTime += secondsOf(n);
    // With nothing recorded in the last 400 days the total stays unset and the session count is 0.
    if (allTime > 0) state.allTime = duration(allTime);
    state.sessionCount = allTime > 0 ? 214 : 0;
    return state;
}

double workingDays(int daysBefore) {
    // Counts back from Wednesday, 3: three days before is 0, Sunday, and four days before is -1,
    // which the added 7 turns into 6, Saturday.
    const int weekday = ((3 - daysBefore) % 7 + 7) % 7;  // 0 = Sunday
    if (daysBefore > 60 && daysBefore < 75) return 0;
    // Weekend days are empty unless the distance is a multiple of 5: ten days before is a Sunday
    // with 2400 seconds.
    if (weekday == 0 || weekday == 6) return daysBefore % 5 == 0 ? 2400 : 0;
    // A repeatable scatter from 1800 to 1800 + 22 * 1100 = 26000 seconds. One day before, 7919 %
    // 23 is 7, which gives 9500.
    return 1800 + ((daysBefore * 7919) % 23) * 1100.0;
}

ScheduleState officeHours(bool enabled) {
    ScheduleState state;
    // Only the switch is set here; the hours and days are the defaults of the preferences.
    state.prefs.scheduleEnabled = enabled;
    state.week = ScheduleState::weekOf(Calendar("UTC", "en_GB"));
    state.loginItem = LoginItem::on;
    return state;
}

AgentsState everyAgentState() {
    const auto row = [](AgentID id, IntegrationStatus status) {
        return AgentConnections::Row{AgentIntegration::named(id), std::move(status)};
    };
    return AgentsState{
        .rows = {row(AgentID::claudeCode, IntegrationStatus::connected()),
                 row(AgentID::codex, IntegrationStatus::needsRepair()),
                 row(AgentID::cursor,
                     IntegrationStatus::blocked("~/.cursor/hooks.json: is read-only")),
                 row(AgentID::pi, IntegrationStatus::notInstalled()),
                 row(AgentID::gemini, IntegrationStatus::connected()),
                 row(AgentID::opencode, IntegrationStatus::available()),
                 row(AgentID::copilot, IntegrationStatus::blocked("~/.copilot/hooks/tovo.json: not "
                                                                  "written by Tovo")),
                 row(AgentID::qwen, IntegrationStatus::notInstalled()),
                 row(AgentID::kilo, IntegrationStatus::available())},
        .mcpCommand = TovoCommand::mcp("/usr/bin/tovo")};
}

SampleSections::SampleSections(const HistoryState& history, const ScheduleState& schedule,
                               const AgentsState& agents) {
    history_.setState(history);
    schedule_.setState(schedule);
    agents_.setState(agents);
}

PanelObjects SampleSections::objects(ModelBridge& bridge, AppearanceSettings& appearance) {
    // The result points into this object and at both arguments, so all three must outlive the
    // panel that uses it.
    return PanelObjects{.bridge = &bridge,
                        .appearance = &appearance,
                        .history = &history_,
                        .schedule = &schedule_,
                        .agents = &agents_};
}

bool loadPanel(QQuickView& view, const PanelObjects& objects) {
    view.setColor(Qt::transparent);
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    // The theme and the initial properties have to be in place before setSource, which creates the
    // root object and reads them.
    Theme::of(*view.engine()).follow(objects.appearance);
    view.setInitialProperties(objects.viewProperties());
    view.setSource(QUrl(QStringLiteral("qrc:/TovoUI/PanelView.qml")));
    // A qrc source loads synchronously, so the status is already final here.
    if (view.status() == QQuickView::Ready) return true;
    for (const auto& error : view.errors())
        std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return false;
}

}  // namespace tovo::desktop::samples
