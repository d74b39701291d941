// Renders the real panel offscreen in set states, light and dark, into PNG files:
// tovo-screenshots FOLDER. Run with QT_QPA_PLATFORM=offscreen. About is drawn beside it.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSvgRenderer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"
#include "core/time/CivilDate.h"
#include "desktop/application/AboutWindow.h"
#include "desktop/panel/AgentsBridge.h"
#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/HistoryBridge.h"
#include "desktop/panel/ModelBridge.h"
#include "desktop/panel/PanelObjects.h"
#include "desktop/panel/ScheduleBridge.h"
#include "tools/PanelSamples.h"

// The pictures come from three functions, render, renderTray and renderAbout, which build what
// they draw from local objects and return whether their file was written. main registers the QML
// types, fills a table of shots from sample data and walks it once per appearance, then draws the
// tray strip and the About window. It prints the path of a written picture, and for a failed one
// counts the failure and carries on, so one bad picture does not cost the others. The graphics API
// has to be set and the types registered before the first view is made.
extern void qml_register_types_TovoUI();

namespace {

using tovo::AgentsState;
using tovo::HistoryState;
using tovo::PanelState;
using tovo::ScheduleState;
using tovo::desktop::samples::everyAgentState;
using tovo::desktop::samples::historyOf;
using tovo::desktop::samples::officeHours;
using tovo::desktop::samples::workingDays;

// Every field has a default, so an entry of the table in main names only what its picture needs.
// Those entries use designated initializers, which must follow the order of declaration here:
// moving a field means reordering the entries too.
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

// Fills the bridge before the panel is loaded, so that the panel starts in the shot's state. The
// bridge, appearance and sections are declared before the view and so are destroyed after it,
// which keeps them alive for as long as the panel can refer to them.
bool render(const QString& file, const Shot& shot, bool dark) {
    tovo::desktop::AppearanceSettings appearance;
    appearance.setDark(dark);
    tovo::desktop::ModelBridge bridge(tovo::desktop::PanelActions{});
    bridge.setState(shot.state);
    bridge.setOpen(true);
    // A copy, because the shot is const. The holders are taken from the panel's state, so both
    // parts of the picture name the same ones; holders set in the shot's own agents are
    // overwritten.
    AgentsState agentsState = shot.agents;
    agentsState.holders = shot.state.shownHolders();
    tovo::desktop::samples::SampleSections sections(shot.history, shot.schedule, agentsState);
    QQuickView view;
    if (!tovo::desktop::samples::loadPanel(view, sections.objects(bridge, appearance)))
        return false;
    if (shot.hoveredGridDay) {
        // The section is looked up by its objectName. When it is not found, the picture is taken
        // without the grid and does not count as a failure.
        if (QObject* section = view.rootObject()->findChild<QObject*>("historySection")) {
            section->setProperty("showsGrid", true);
            section->setProperty("hovered", *shot.hoveredGridDay);
        }
    }
    // Emitted after loading, since a signal reaches only the handlers connected at that moment and
    // the panel's own exist only once it is loaded.
    if (shot.showsAgents) emit bridge.panelShowsAgents();
    view.show();
    if (shot.editsStart) {
        // In Qt Quick an item has active focus only while its window is active, so activation is
        // requested after show and before the field asks for focus.
        view.requestActivate();
        if (auto* field = view.rootObject()->findChild<QQuickItem*>("startFieldInput"))
            field->forceActiveFocus();
    }
    // Past the opening's entrance, so that every block is in place.
    QEventLoop wait;
    // main does not run the application's event loop, so animations and drawing advance only while
    // this local one runs. It costs a second a picture: nine shots in two appearances take about
    // 18 seconds.
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    // The file's .png suffix chooses the format. A failed grab gives a null image, whose save
    // returns false.
    return view.grabWindow().save(file);
}

// The tray's cups, off and on, on a light or a dark panel, as a tray draws the named symbolic
// icons without colouring them, at twice a 22-pixel tray's size.
bool renderTray(const QString& file, bool dark) {
    constexpr int side = 44;
    // Two cups with a gap of 20 before, between and after them: 2 * 44 + 3 * 20 = 148 wide. The
    // height is 44 + 20 = 64, which leaves 10 above and below each cup.
    QImage strip(2 * side + 3 * 20, side + 20, QImage::Format_ARGB32);
    strip.fill(dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&strip);
    int x = 20;
    // Off is drawn at x = 20 and on at 20 + 44 + 20 = 84, ending at 128 with the last gap of 20 to
    // its right.
    for (const char* state : {"off", "on"}) {
        QSvgRenderer cup(
            QStringLiteral(TOVO_ICON_FOLDER "/tovo-%1-symbolic.svg").arg(QLatin1String(state)));
        // An icon that cannot be loaded ends the function before any file is written.
        if (!cup.isValid()) return false;
        cup.render(&painter, QRectF(x, 10, side, side));
        x += side + 20;
    }
    // The painter is still in scope here, so it is ended by hand before the image it draws on is
    // saved.
    painter.end();
    return strip.save(file);
}

// About in an appearance, with its licence folded or shown.
bool renderAbout(const QString& file, bool dark, bool showsLicence) {
    tovo::desktop::AboutWindow about(
        tovo::desktop::AboutContent{.version = QStringLiteral(TOVO_VERSION),
                                    .dark = dark,
                                    .homePage = {},
                                    .readme = {},
                                    .quit = {}});
    // Starts from the window's own palette, so that roles not set below keep their colours. A
    // light picture leaves the palette untouched.
    QPalette palette = about.palette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x24, 0x23, 0x1F));
        palette.setColor(QPalette::WindowText, QColor(0xF1, 0xEF, 0xEA));
        palette.setColor(QPalette::Base, QColor(0x19, 0x19, 0x17));
        palette.setColor(QPalette::Text, QColor(0xF1, 0xEF, 0xEA));
        about.setPalette(palette);
    }
    if (showsLicence) {
        // Clicked before the window is shown, so that the wait below covers the unfolded layout
        // too. Without a button of that objectName the picture shows the licence folded and still
        // counts as written.
        if (auto* licence = about.findChild<QPushButton*>(QStringLiteral("licence")))
            licence->click();
    }
    about.show();
    QEventLoop wait;
    QTimer::singleShot(200, &wait, &QEventLoop::quit);
    wait.exec();
    return about.grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt takes the graphics API only before the first Quick window is created. The software
    // renderer needs no graphics card, which suits an offscreen run.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    qml_register_types_TovoUI();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // The result is not checked: when the folder cannot be made, each save below fails and is
    // counted.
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
                             .pulseHasChannel = false,
                             .sessionElapsed = 754,
                             .until = std::string("until 18:00")},
         .history = week,
         .schedule = officeHours(false)},
        {.name = "keep-awake-failing",
         .state =
             PanelState{
                 .isEnabled = true,
                 .sessionElapsed = 0,
                 .keepAwakeFailure = std::string(
                     "systemd-inhibit: Failed to connect to bus: No such file or directory")},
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
            // The three-argument form of arg fills all the places in one pass, so a percent sign
            // in the folder's name is not taken for a place. The first file in the current folder
            // is ./panel-off-no-history-light.png.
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
    // Each appearance adds one tray strip and two About pictures, six files beside the 18 of the
    // panel.
    for (const bool dark : {false, true}) {
        const QString file =
            QStringLiteral("%1/tray-%2.png")
                .arg(folder, dark ? QLatin1String("dark") : QLatin1String("light"));
        if (renderTray(file, dark)) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "tovo-screenshots: could not render %s\n", qPrintable(file));
            ++failures;
        }
        for (const bool showsLicence : {false, true}) {
            const QString file =
                QStringLiteral("%1/about%2-%3.png")
                    .arg(folder, showsLicence ? QLatin1String("-licence") : QLatin1String(),
                         dark ? QLatin1String("dark") : QLatin1String("light"));
            if (renderAbout(file, dark, showsLicence)) {
                std::printf("%s\n", qPrintable(file));
            } else {
                std::fprintf(stderr, "tovo-screenshots: could not render %s\n", qPrintable(file));
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
