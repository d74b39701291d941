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
#include <cstdio>

#include "core/agents/TovoCommand.h"
#include "desktop/AgentsBridge.h"
#include "desktop/Appearance.h"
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
using tovo::desktop::PanelState;
using tovo::desktop::ScheduleState;

struct Shot {
    const char* name;
    PanelState state;
    ScheduleState schedule = {};
    // The start field being edited, its text selected.
    bool editsStart = false;
    AgentsState agents = {};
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

bool render(const QString& file, const Shot& shot, bool dark) {
    const PanelState& state = shot.state;
    tovo::desktop::Appearance appearance;
    appearance.setDark(dark);
    tovo::desktop::ModelBridge bridge(tovo::desktop::PanelActions{});
    bridge.setState(state);
    bridge.setOpen(true);
    AgentsState agentsState = shot.agents;
    agentsState.holders = AgentsState::holdersOf(state);
    tovo::desktop::AgentsBridge agents(tovo::desktop::AgentsActions{});
    agents.setState(agentsState);
    tovo::desktop::ScheduleBridge schedule(tovo::desktop::ScheduleActions{});
    schedule.setState(shot.schedule);
    QQuickView view;
    view.setColor(Qt::transparent);
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    tovo::desktop::PanelObjects{
        .bridge = &bridge, .appearance = &appearance, .schedule = &schedule, .agents = &agents}
        .exposeTo(*view.engine()->rootContext());
    view.setSource(QUrl(QStringLiteral("qrc:/TovoUI/PanelView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return false;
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
    const Shot shots[] = {
        {"off-no-history", PanelState{}, officeHours(false)},
        {"on-session", PanelState{.isEnabled = true, .holders = {}, .sessionElapsed = 4523},
         officeHours(true)},
        {"held-by-two-agents",
         PanelState{.isEnabled = true,
                    .holders = std::string("Claude Code and Codex"),
                    .sessionElapsed = 1817},
         officeHours(true)},
        {"on-without-pulse",
         PanelState{.isEnabled = true,
                    .isTrusted = false,
                    .sessionElapsed = 754,
                    .until = std::string("until 18:00")},
         officeHours(false)},
        {"paused-for-battery",
         PanelState{.isEnabled = true,
                    .pausedForBattery = true,
                    .holders = {},
                    .sessionElapsed = 3600,
                    .allTimeTotal = 7200},
         officeHours(false)},
        {"editing-the-schedule",
         PanelState{.isEnabled = true, .holders = {}, .sessionElapsed = 754}, officeHours(true),
         true},
        {"agents-unfolded",
         PanelState{
             .isEnabled = true, .holders = std::string("Claude Code"), .sessionElapsed = 1817},
         officeHours(false), false, everyAgentState(), true},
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
