// Renders the real panel offscreen in set states, light and dark, into PNG files:
// tovo-screenshots FOLDER. Run with QT_QPA_PLATFORM=offscreen.
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/agents/TovoCommand.h"
#include "core/design/TimeFormat.h"
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"
#include "core/time/CivilDate.h"
#include "desktop/AgentsBridge.h"
#include "desktop/Appearance.h"
#include "desktop/HistoryBridge.h"
#include "desktop/ModelBridge.h"
#include "desktop/PanelObjects.h"
#include "desktop/ScheduleBridge.h"

extern void qml_register_types_TovoUI();

namespace {

using tovo::AgentConnections;
using tovo::AgentID;
using tovo::AgentIntegration;
using tovo::IntegrationStatus;
using tovo::desktop::AgentsState;
using tovo::desktop::HistoryDay;
using tovo::desktop::HistoryState;
using tovo::desktop::PanelState;
using tovo::desktop::ScheduleState;

// A history ending on Wednesday 10 June 2026 at 15:00 UTC, in a Monday-first week, with
// `secondsOf(n)` recorded n days before that Wednesday.
template <typename SecondsOf> HistoryState historyOf(SecondsOf secondsOf) {
    const tovo::Calendar calendar("UTC", "en_GB");
    const int64_t today = tovo::CivilDate{2026, 6, 10}.days();
    const int64_t monday = today - 2;
    const auto day = [&](int64_t civilDay) {
        const int64_t before = today - civilDay;
        HistoryDay out;
        out.civilDay = civilDay;
        out.date = static_cast<double>(civilDay) * 86400;
        const auto weekday = static_cast<size_t>(((civilDay % 7) + 11) % 7);  // 0 = Sunday
        out.letter = calendar.veryShortWeekdaySymbols()[weekday];
        out.weekdayName = calendar.shortWeekdaySymbols()[weekday];
        out.seconds = before >= 0 ? secondsOf(before) : 0;
        out.duration = tovo::duration(out.seconds);
        out.level = tovo::TovoModel::heatLevel(tovo::Seconds{out.seconds});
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
    for (HistoryDay& d : state.week)
        d.barHeight = HistoryState::barHeight(d.seconds, weekMaximum);
    double gridSeconds = 0;
    for (int c = 0; c < tovo::TovoModel::gridWeeks; ++c) {
        std::vector<HistoryDay> column;
        for (int r = 0; r < 7; ++r) {
            column.push_back(day(monday - 7 * (tovo::TovoModel::gridWeeks - 1 - c) + r));
            gridSeconds += column.back().seconds;
        }
        state.grid.push_back(std::move(column));
    }
    state.rowLetters = {"M", "", "W", "", "F", "", ""};
    state.weekTotal = tovo::duration(weekSeconds);
    state.gridTotal = tovo::duration(gridSeconds);
    double allTime = 0;
    for (int n = 0; n < 400; ++n)
        allTime += secondsOf(n);
    if (allTime > 0) state.allTime = tovo::duration(allTime);
    state.sessionCount = allTime > 0 ? 214 : 0;
    return state;
}

// Working days of a few hours, weekends mostly off, and a quiet stretch in the spring.
double workingDays(int daysBefore) {
    const int weekday = ((3 - daysBefore) % 7 + 7) % 7;  // 0 = Sunday
    if (daysBefore > 60 && daysBefore < 75) return 0;
    if (weekday == 0 || weekday == 6) return daysBefore % 5 == 0 ? 2400 : 0;
    return 1800 + ((daysBefore * 7919) % 23) * 1100.0;
}

struct Shot {
    const char* name = "";
    PanelState state = {};
    HistoryState history = {};
    ScheduleState schedule = {};
    AgentsState agents = {};
    // The grid shown, with this day of it hovered.
    std::optional<double> hoveredGridDay = {};
    // The start field being edited, its text selected.
    bool editsStart = false;
    bool showsAgents = false;
};

// Weekdays 09:00 to 17:00 in a Monday-first week, the schedule switched on or off.
ScheduleState officeHours(bool enabled) {
    ScheduleState state;
    state.prefs.scheduleEnabled = enabled;
    state.week = ScheduleState::weekOf(tovo::Calendar("UTC", "en_GB"));
    state.loginItem = tovo::LoginItem::on;
    return state;
}

// One agent in each state the list can show.
AgentsState everyAgentState() {
    const auto row = [](AgentID id, IntegrationStatus status) {
        return AgentConnections::Row{AgentIntegration::named(id), std::move(status)};
    };
    return AgentsState{.rows = {row(AgentID::claudeCode, IntegrationStatus::connected()),
                                row(AgentID::codex, IntegrationStatus::needsRepair()),
                                row(AgentID::cursor, IntegrationStatus::blocked(
                                                         "~/.cursor/hooks.json: is read-only")),
                                row(AgentID::pi, IntegrationStatus::notInstalled())},
                       .mcpCommand = tovo::TovoCommand::mcp("/usr/bin/tovo")};
}

};

bool render(const QString& file, const Shot& shot, bool dark) {
    tovo::desktop::Appearance appearance;
    appearance.setDark(dark);
    tovo::desktop::ModelBridge bridge(tovo::desktop::PanelActions{});
    bridge.setState(shot.state);
    bridge.setOpen(true);
    tovo::desktop::HistoryBridge history;
    history.setState(shot.history);
    tovo::desktop::ScheduleBridge schedule(tovo::desktop::ScheduleActions{});
    schedule.setState(shot.schedule);
    AgentsState agentsState = shot.agents;
    agentsState.holders = AgentsState::holdersOf(shot.state);
    tovo::desktop::AgentsBridge agents(tovo::desktop::AgentsActions{});
    agents.setState(agentsState);
    QQuickView view;
    view.setColor(Qt::transparent);
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    tovo::desktop::PanelObjects{.bridge = &bridge,
                                .appearance = &appearance,
                                .history = &history,
                                .schedule = &schedule,
                                .agents = &agents}
        .exposeTo(*view.engine()->rootContext());
    view.setSource(QUrl(QStringLiteral("qrc:/TovoUI/PanelView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return false;
    }
    if (shot.hoveredGridDay) {
        if (QObject* section = view.rootObject()->findChild<QObject*>("historySection")) {
            section->setProperty("showsGrid", true);
            section->setProperty("hovered", *shot.hoveredGridDay);
        }
    }
    if (shot.showsAgents) emit bridge.panelShowsAgents();
    view.show();
    if (shot.editsStart) {
        view.requestActivate();
        if (auto* field = view.rootObject()->findChild<QQuickItem*>("startFieldInput"))
            field->forceActiveFocus();
    }
    // Past the opening's entrance, so that every block is in place.
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    return view.grabWindow().save(file);
}

}  // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    qml_register_types_TovoUI();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    const HistoryState week = historyOf(workingDays);
    // Monday 1 June, a working day of the grid's last column but one.
    const double firstOfJune = static_cast<double>(tovo::CivilDate{2026, 6, 1}.days()) * 86400;
    const HistoryState nothing = historyOf([](int) { return 0.0; });
    const Shot shots[] = {
        {.name = "off-no-history", .history = nothing, .schedule = officeHours(false)},
        {.name = "on-session",
         .state = PanelState{.isEnabled = true, .sessionElapsed = 4523, .allTimeTotal = 90000},
         .history = week,
         .schedule = officeHours(true)},
        {.name = "held-by-two-agents",
         .state = PanelState{.isEnabled = true,
                             .holders = std::string("Claude Code and Codex"),
                             .sessionElapsed = 1817},
         .history = week,
         .schedule = officeHours(false)},
        {.name = "on-without-pulse",
         .state = PanelState{.isEnabled = true,
                             .isTrusted = false,
                             .sessionElapsed = 754,
                             .until = std::string("until 18:00")},
         .history = week,
         .schedule = officeHours(false)},
        {.name = "paused-for-battery",
         .state = PanelState{.isEnabled = true,
                             .pausedForBattery = true,
                             .sessionElapsed = 3600,
                             .allTimeTotal = 7200},
         .history = week,
         .schedule = officeHours(false)},
        {.name = "grid-hovered",
         .state = PanelState{.lastSessionDuration = 5400, .allTimeTotal = 7200},
         .history = week,
         .schedule = officeHours(false),
         .hoveredGridDay = firstOfJune},
        {.name = "editing-the-schedule",
         .state = PanelState{.isEnabled = true, .sessionElapsed = 754},
         .history = week,
         .schedule = officeHours(true),
         .editsStart = true},
        {.name = "agents-unfolded",
         .state = PanelState{.isEnabled = true,
                             .holders = std::string("Claude Code"),
                             .sessionElapsed = 1817},
         .history = week,
         .schedule = officeHours(false),
         .agents = everyAgentState(),
         .showsAgents = true},
    };
    int failures = 0;
    for (const Shot& shot : shots) {
        for (const bool dark : {false, true}) {
            const QString file = QStringLiteral("%1/panel-%2-%3.png")
                                     .arg(folder, QLatin1String(shot.name),
                                          dark ? QLatin1String("dark") : QLatin1String("light"));
            if (render(file, shot, dark)) {
                std::printf("%s\n", qPrintable(file));
            } else {
                std::fprintf(stderr, "tovo-screenshots: could not render %s\n", qPrintable(file));
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
