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

#include "core/design/TimeFormat.h"
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"
#include "core/time/CivilDate.h"
#include "desktop/Appearance.h"
#include "desktop/HistoryBridge.h"
#include "desktop/ModelBridge.h"
#include "desktop/PanelObjects.h"

extern void qml_register_types_TovoUI();

namespace {

using tovo::desktop::HistoryDay;
using tovo::desktop::HistoryState;
using tovo::desktop::PanelState;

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
    const char* name;
    PanelState state;
    HistoryState history;
    // The grid shown, with this day of it hovered.
    std::optional<double> hoveredGridDay = {};
};

bool render(const QString& file, const Shot& shot, bool dark) {
    tovo::desktop::Appearance appearance;
    appearance.setDark(dark);
    tovo::desktop::ModelBridge bridge(tovo::desktop::PanelActions{});
    bridge.setState(shot.state);
    bridge.setOpen(true);
    tovo::desktop::HistoryBridge history;
    history.setState(shot.history);
    QQuickView view;
    view.setColor(Qt::transparent);
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    tovo::desktop::PanelObjects{.bridge = &bridge, .appearance = &appearance, .history = &history}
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
    view.show();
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
    const Shot shots[] = {
        {"off-no-history", PanelState{}, historyOf([](int) { return 0.0; })},
        {"on-session", PanelState{.isEnabled = true, .holders = {}, .sessionElapsed = 4523}, week},
        {"held-by-two-agents",
         PanelState{.isEnabled = true,
                    .holders = std::string("Claude Code and Codex"),
                    .sessionElapsed = 1817},
         week},
        {"on-without-pulse",
         PanelState{.isEnabled = true,
                    .isTrusted = false,
                    .sessionElapsed = 754,
                    .until = std::string("until 18:00")},
         week},
        {"paused-for-battery",
         PanelState{.isEnabled = true,
                    .pausedForBattery = true,
                    .holders = {},
                    .sessionElapsed = 3600,
                    .allTimeTotal = 7200},
         week},
        {"grid-hovered", PanelState{.lastSessionDuration = 5400, .allTimeTotal = 7200}, week,
         firstOfJune},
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
