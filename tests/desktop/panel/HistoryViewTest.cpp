// The history section's real QML on the state of a real model, with the pointer and the
// keyboard, and its motion on a virtual clock.
#include <QQmlProperty>

#include <gtest/gtest.h>

#include "QuickHarness.h"
#include "core/design/HistoryFixture.h"
#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/HistoryBridge.h"
#include "desktop/panel/ModelBridge.h"

namespace tovo::desktop {
namespace {

using test::HistoryFixture;
using testing::QuickHarness;

// The distance from one cell of the grid to the next: a side of 8 and a gap of 1.84, so 9.84.
// Column 25 starts at 25 * 9.84 = 246, and adding 4 points at the middle of a cell.
constexpr double step = 8 + 1.84;

// Joins a real model, from the base fixture, to the real QML. The history bridge holds the state
// it was last given, so after the model moves a test has to call history.setState(state()) before
// the view can follow. The harness is declared after the objects it points to and so is destroyed
// before them.
class HistoryView : public HistoryFixture {
protected:
    AppearanceSettings appearance;
    ModelBridge bridge{PanelActions{}};
    HistoryBridge history;
    QuickHarness harness{
        PanelObjects{.bridge = &bridge, .appearance = &appearance, .history = &history}};
    QQuickItem* section = nullptr;

    // Wednesday: 10 s on Monday, 1:30 on Tuesday, 2:15 today; 4:00 seven weeks ago.
    static std::map<std::string, double> aWeek() {
        // Seconds for each day. The week adds up to 10 + 5400 + 8100 = 13510 s, shown as 3:45;
        // with the 14400 s of 22 April it is 27910 s, shown as 7:45. Monday's 10 s are too few to
        // show as a minute.
        return {{"2026-06-08", 10},
                {"2026-06-09", 5400},
                {"2026-06-10", 2 * 3600 + 15 * 60},
                {"2026-04-22", 4 * 3600}};
    }

    // The section as the panel holds it, opening over the panel's clock.
    QQuickItem* load(const std::map<std::string, double>& days, Date now = wednesday()) {
        launchWith(days, now, 0, 3);
        // The state is in place before the QML loads, so the bars have their heights when the
        // opening begins.
        history.setState(state());
        // Stands in for the panel: it ties running to the bridge and drives opened from almost 0
        // to 1 in 680 ms, the same length as the normal clock of 0.68. With reduced motion only
        // the clock gets shorter. Tests that want the section at rest therefore advance by 800
        // first.
        harness.load(QStringLiteral(R"(
            Item {
                id: root
                required property var bridge
                required property var history
                width: 296; height: section.height
                HistorySection {
                    id: section
                    objectName: "section"
                    history: root.history
                    running: root.bridge.isEnabled
                    width: 296
                    clock: Motion.reduced ? 0.15 : 0.68
                    NumberAnimation on opened { from: 0.000001; to: 1; duration: 680 }
                }
            })"));
        section = harness.find("section");
        // The pointer starts outside, not where an earlier test left it.
        harness.leave();
        return section;
    }
    QQuickItem* item(const QString& name) {
        QQuickItem* found = QuickHarness::findShown(harness.root(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Finds a part inside a named item. The seven day columns use the same names for their parts,
    // such as "bar" and "letter", so the column has to be found first.
    QQuickItem* in(const QString& parent, const char* name) {
        QQuickItem* owner = item(parent);
        QQuickItem* found =
            owner ? QuickHarness::findShown(owner, QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QVariant read(QObject* object, const char* property) {
        // QQmlProperty, given the item's context, also resolves grouped and attached names such as
        // "font.bold" and "Accessible.name", which QObject::property() does not.
        return QQmlProperty(object, QString::fromLatin1(property), qmlContext(object)).read();
    }
    std::string summary() { return read(item("summary"), "shown").toString().toStdString(); }
    bool allTimeShown() { return item("allTime")->isVisible(); }
    // The date of the day under the pointer, or a null variant when there is none.
    QVariant hovered() { return read(section, "hovered"); }
    double dateAt(size_t column, size_t row) const {
        // Expected dates come from the state that the view itself was given. at() throws for a
        // column or row outside the grid, so a wrong index in a test cannot pass unnoticed.
        return history.state().grid.at(column).at(row).date;
    }
    // Takes coordinates relative to the cells and not to the section, so that they can be worked
    // out from step.
    void hoverCell(double x, double y) { harness.hover(item("gridCells"), QPointF(x, y)); }
    // By the keyboard, so that the pointer stays where it is.
    void activate(const char* tab) {
        item(QString::fromLatin1(tab))->forceActiveFocus(Qt::TabFocusReason);
        harness.press(Qt::Key_Space);
    }
    // Heights from Monday to Sunday. A missing bar gives -1, which no drawn bar can have, so the
    // comparison fails at its place.
    std::vector<double> barHeights() {
        std::vector<double> heights;
        for (int i = 0; i < 7; ++i) {
            QQuickItem* bar = in(QStringLiteral("weekDay%1").arg(i), "bar");
            heights.push_back(bar ? bar->height() : -1);
        }
        return heights;
    }
};

TEST_F(HistoryView, SummaryNamesWhatIsShownOrTheHoveredDay) {
    ASSERT_NE(load(aWeek()), nullptr);
    harness.advance(800);
    // Only the current week counts here; once the grid is chosen, its total below also takes in 22
    // April.
    EXPECT_EQ(summary(), "3:45");
    EXPECT_TRUE(allTimeShown());

    activate("gridTab");
    harness.advance(600);
    EXPECT_EQ(summary(), "7:45");

    // Today sits in the last column's third row.
    hoverCell(25 * step + 4, 2 * step + 4);
    EXPECT_EQ(summary(), "Wed, 10 Jun  2:15");
    EXPECT_FALSE(allTimeShown());
    // 25 - 18 = 7 columns are seven weeks, or 49 days, before Wednesday 10 June: Wednesday 22
    // April, in the same row.
    hoverCell(18 * step + 4, 2 * step + 4);
    EXPECT_EQ(summary(), "Wed, 22 Apr  4:00");

    harness.leave();
    EXPECT_EQ(summary(), "7:45");
    EXPECT_TRUE(allTimeShown());
}

TEST_F(HistoryView, SummaryKeepsItsWidthAsTheTotalTicks) {
    const testing::ApplicationFont font(QStringLiteral("Cantarell"));
    // With digits of equal width the texts would be equally wide whatever the label did, and the
    // test would prove nothing, so it is skipped without a font that has proportional digits.
    if (!font.hasProportionalDigits()) GTEST_SKIP() << "no desktop font with proportional digits";
    ASSERT_NE(load({}), nullptr);
    harness.advance(800);
    std::vector<double> widths;
    // The totals have the same number of characters but differ in their digits: 1:11 is narrow in
    // a proportional font and 8:48 is wide.
    for (const char* total : {"0:00", "1:11", "8:48", "4:04"}) {
        HistoryState ticked = state();
        // Only the text is replaced in a copy of the state, so the model's clock need not move.
        ticked.weekTotal = total;
        history.setState(ticked);
        harness.settle();
        EXPECT_EQ(summary(), total);
        widths.push_back(item("summary")->width());
    }
    EXPECT_EQ(widths, std::vector<double>(4, widths.front()));
}

TEST_F(HistoryView, NothingRecordedShowsEmptyTracksAndNoAllTimeFigure) {
    ASSERT_NE(load({}), nullptr);
    harness.advance(800);
    EXPECT_EQ(summary(), "0:00");
    EXPECT_FALSE(allTimeShown());
    // Seven zeros also show that every column is there, since a missing bar would give -1.
    EXPECT_EQ(barHeights(), std::vector<double>(7, 0));
}

// Columns are weeks, the oldest first, and rows run from Monday to Sunday. Today is Wednesday in
// column 25, so rows 3 to 6 of that column are still to come and count as no day.
TEST_F(HistoryView, GridHoverMapsThePointerToADay) {
    struct Case {
        const char* name;
        QPointF at;
        std::optional<std::pair<size_t, size_t>> day;  // column, row
    };
    const Case cases[] = {
        {"the oldest Monday", {1, 1}, std::pair<size_t, size_t>{0, 0}},
        {"a gap belongs to the cell before it", {8.9, step + 8.9}, std::pair<size_t, size_t>{0, 1}},
        {"today", {25 * step + 4, 2 * step + 4}, std::pair<size_t, size_t>{25, 2}},
        {"yesterday", {25 * step + 4, step + 4}, std::pair<size_t, size_t>{25, 1}},
        {"Sunday of the last full week",
         {24 * step + 4, 6 * step + 4},
         std::pair<size_t, size_t>{24, 6}},
        {"tomorrow is still to come", {25 * step + 4, 3 * step + 4}, std::nullopt},
        {"Sunday is still to come", {25 * step + 4, 6 * step + 7}, std::nullopt},
    };
    ASSERT_NE(load(aWeek()), nullptr);
    activate("gridTab");
    harness.advance(600);
    for (const Case& c : cases) {
        hoverCell(3, 3);  // a known day first, so that "nothing" is seen to replace it
        hoverCell(c.at.x(), c.at.y());
        if (c.day) {
            EXPECT_EQ(hovered().toDouble(), dateAt(c.day->first, c.day->second)) << c.name;
        } else {
            EXPECT_TRUE(hovered().isNull()) << c.name;
            // With no day under the pointer the summary goes back to the total of the grid, and
            // the all-time figure returns.
            EXPECT_EQ(summary(), "7:45") << c.name;
            EXPECT_TRUE(allTimeShown()) << c.name;
        }
    }

    // Points the pointer cannot reach inside the cells' area are no day either.
    const QPointF outside[] = {{-0.5, 4}, {4, -0.5}, {26 * step, 4}, {4, 7 * step}, {4, 1e6}};
    QQuickItem* grid = item("historyGrid");
    for (const QPointF& at : outside) {
        QVariant day;
        // Calls the QML function directly, since hovering cannot deliver these points. Its
        // parameters have no types in QML, so they are passed and returned as QVariant.
        ASSERT_TRUE(QMetaObject::invokeMethod(grid, "dayAt", Q_RETURN_ARG(QVariant, day),
                                              Q_ARG(QVariant, at.x()), Q_ARG(QVariant, at.y())));
        EXPECT_TRUE(day.isNull()) << at.x() << "," << at.y();
    }
}

// The colour is read before, during and after hovering, so the test needs no fixed value for the
// accent.
TEST_F(HistoryView, GridRingsTodayInTheAccentUntilADayIsHovered) {
    ASSERT_NE(load(aWeek()), nullptr);
    activate("gridTab");
    harness.advance(600);
    QQuickItem* grid = item("historyGrid");
    const QColor accent = read(grid, "todayRing").value<QColor>();
    hoverCell(4, 4);
    const QColor whileHovered = read(grid, "todayRing").value<QColor>();
    EXPECT_NE(accent, whileHovered);
    harness.leave();
    EXPECT_EQ(read(grid, "todayRing").value<QColor>(), accent);
}

TEST_F(HistoryView, HoveringAPastDaySwapsItsLetterForItsDuration) {
    struct Case {
        int column;
        const char* duration;
        bool swaps;
    };
    // Tuesday is past, Wednesday is today and Friday is still to come. Friday has the text 0:00 as
    // well, but keeps its letter in view.
    const Case cases[] = {{1, "1:30", true}, {2, "2:15", true}, {4, "0:00", false}};
    ASSERT_NE(load(aWeek()), nullptr);
    harness.advance(800);
    for (const Case& c : cases) {
        const QString column = QStringLiteral("weekDay%1").arg(c.column);
        harness.hover(item(column));
        // Long enough for one text to fade out and the other in, so the opacities are exactly 0
        // and 1.
        harness.advance(200);
        EXPECT_EQ(in(column, "letter")->opacity(), c.swaps ? 0 : 1) << c.column;
        EXPECT_EQ(in(column, "duration")->opacity(), c.swaps ? 1 : 0) << c.column;
        EXPECT_EQ(read(in(column, "duration"), "text").toString().toStdString(), c.duration)
            << c.column;
        harness.leave();
        harness.advance(200);
        EXPECT_EQ(in(column, "letter")->opacity(), 1) << c.column;
    }
}

// The three colours are compared with each other: off, on, and another day's. Bold marks today
// whether or not the application is on.
TEST_F(HistoryView, TodaysLetterIsBoldAndTakesTheAccentWhileOn) {
    ASSERT_NE(load(aWeek()), nullptr);
    const auto letter = [&](int column) {
        return in(QStringLiteral("weekDay%1").arg(column), "letter");
    };
    EXPECT_TRUE(read(letter(2), "font.bold").toBool());
    EXPECT_FALSE(read(letter(1), "font.bold").toBool());
    const QColor off = read(letter(2), "color").value<QColor>();
    const QColor otherDay = read(letter(1), "color").value<QColor>();
    PanelState on;
    on.isEnabled = true;
    // Switching on goes through the model bridge, to which the section's running is bound. The
    // history state stays the same.
    bridge.setState(on);
    harness.settle();
    const QColor accent = read(letter(2), "color").value<QColor>();
    EXPECT_NE(accent, off);
    EXPECT_NE(accent, otherDay);
    EXPECT_NE(off, otherDay);
    EXPECT_EQ(read(letter(1), "color").value<QColor>(), otherDay);
}

TEST_F(HistoryView, PressingATabClearsTheHoverAndGlidesTheUnderline) {
    ASSERT_NE(load(aWeek()), nullptr);
    harness.advance(800);
    harness.hover(item("weekDay1"));
    // While the week is shown, its chart holds the hovered date.
    EXPECT_EQ(read(item("weekChart"), "hovered").toDouble(), history.state().week[1].date);

    const double weekX = item("underline")->x();
    activate("gridTab");
    // The pointer still rests on the day, as the tab was pressed by the keyboard; the press itself
    // has to clear the hover, and at once.
    EXPECT_TRUE(read(item("weekChart"), "hovered").isNull());
    // Part of the way through the glide: the underline must be strictly between the two tabs,
    // which a jump would not be.
    harness.advance(100);
    const double gridX = item("gridTab")->x();
    EXPECT_GT(item("underline")->x(), weekX);
    EXPECT_LT(item("underline")->x(), gridX);
    harness.advance(500);
    EXPECT_EQ(item("underline")->x(), gridX);

    // Pressed again with the pointer resting on a day: the day is let go until it moves.
    hoverCell(4, 4);
    // Without a hovered day here, finding none after the press would prove nothing.
    ASSERT_FALSE(hovered().isNull());
    activate("gridTab");
    harness.advance(600);
    EXPECT_TRUE(hovered().isNull());
    EXPECT_EQ(summary(), "7:45");
    EXPECT_TRUE(allTimeShown());
    // The pointer moves down by one cell: 14 / 9.84 is 1.42, so row 1 of column 0. Any movement
    // onto a day makes hovering work again.
    hoverCell(4, 14);
    EXPECT_EQ(hovered().toDouble(), dateAt(0, 1));

    activate("weekTab");
    EXPECT_TRUE(hovered().isNull());
    EXPECT_EQ(summary(), "3:45");
}

TEST_F(HistoryView, BarsGrowOneAfterTheOtherAsThePanelOpens) {
    // Sunday: the whole week is past, every day 1:30.
    std::map<std::string, double> days;
    for (int day = 8; day <= 14; ++day)
        days["2026-06-" + std::string(day < 10 ? "0" : "") + std::to_string(day)] = 5400;
    // 14 June is the Sunday of that week, so no day is still to come and all seven bars have the
    // same height to reach.
    ASSERT_NE(load(days, local(6, 14, 20)), nullptr);
    harness.advance(100);
    const std::vector<double> early = barHeights();
    // Early in the opening no bar may be ahead of the one to its left. The strict checks below
    // rule out seven bars growing together.
    for (size_t i = 0; i + 1 < early.size(); ++i)
        EXPECT_GE(early[i], early[i + 1]) << i;
    EXPECT_GT(early[0], early[2]);
    EXPECT_GT(early[2], 0);
    EXPECT_EQ(early[6], 0);
    harness.advance(900);
    // 46 is the full height of a bar. All days are equally long, so each one is the week's longest
    // and fills its track.
    EXPECT_EQ(barHeights(), std::vector<double>(7, 46));
}

TEST_F(HistoryView, ReduceMotionShowsFullBarsAtOnceAndFadesTheGridIn) {
    struct Case {
        bool reduced;
        double earlyBar;  // the last bar 50 ms into the opening
        bool wipes;
    };
    const Case cases[] = {{false, 0, true}, {true, 46, false}};
    for (const Case& c : cases) {
        // Set before loading, so that the opening itself already runs with the setting under test.
        appearance.setReduceMotion(c.reduced);
        std::map<std::string, double> days;
        for (int day = 8; day <= 14; ++day)
            days["2026-06-" + std::string(day < 10 ? "0" : "") + std::to_string(day)] = 5400;
        ASSERT_NE(load(days, local(6, 14, 20)), nullptr);
        harness.advance(50);
        // Sunday's bar is the last to start, so after 50 ms it is still at 0 in the normal
        // opening, and already at 46 with reduced motion.
        EXPECT_EQ(barHeights().back(), c.earlyBar) << c.reduced;
        harness.advance(800);
        activate("gridTab");
        QQuickItem* wipe = item("gridWipe");
        harness.advance(60);
        // Exactly one of the two is under way after 60 ms: normally the wipe's fraction is below 1
        // at full opacity, and with reduced motion the opacity is below 1 with the wipe already
        // complete.
        EXPECT_EQ(read(wipe, "fraction").toDouble() < 1, c.wipes) << c.reduced;
        EXPECT_EQ(wipe->opacity() < 1, !c.wipes) << c.reduced;
        harness.advance(600);
        EXPECT_EQ(read(wipe, "fraction").toDouble(), 1) << c.reduced;
        EXPECT_EQ(wipe->opacity(), 1) << c.reduced;
    }
}

TEST_F(HistoryView, ATickKeepsTheColumnsAndMovesTodaysBar) {
    // Half an hour on a single day gives half a bar, 1800 / 3600 * 46 = 23, so a week whose
    // longest day is under an hour is measured against a full hour.
    ASSERT_NE(load({{"2026-06-10", 1800}}), nullptr);
    harness.advance(800);
    QQuickItem* today = item("weekDay2");
    EXPECT_EQ(in("weekDay2", "bar")->height(), 23);
    EXPECT_EQ(in("weekDay1", "bar")->height(), 0);
    modelUnderTest->toggle();
    modelUnderTest->startTicking();
    // Another 1800 s bring today to 3600 s, hence the full bar and the summary of 1:00 below.
    system->loop.advance(Seconds{1800});
    history.setState(state());
    harness.advance(400);
    // It has to be the same item as before the tick. A column created anew would lose its hover
    // and start its bar again from nothing.
    EXPECT_EQ(item("weekDay2"), today);
    EXPECT_EQ(in("weekDay2", "bar")->height(), 46);
    EXPECT_EQ(summary(), "1:00");
}

// Each day is read as its full name and duration, also when that is 0:00, while the grid is one
// element with one name instead of a separate one for each cell.
TEST_F(HistoryView, AssistiveTechnologyReadsOneElementPerDayAndOneForTheGrid) {
    ASSERT_NE(load(aWeek()), nullptr);
    harness.advance(800);
    EXPECT_EQ(read(item("weekDay2"), "Accessible.name").toString(), "Wednesday, 2:15");
    EXPECT_EQ(read(item("weekDay0"), "Accessible.name").toString(), "Monday, 0:00");
    EXPECT_EQ(read(item("historyGrid"), "Accessible.name").toString(), "Last 26 weeks");
    EXPECT_EQ(read(item("allTime"), "Accessible.name").toString(), "All time, 7:45, 3 sessions");
    EXPECT_EQ(read(item("allTime"), "sessions").toString(), "3 sessions");
    EXPECT_TRUE(read(item("weekTab"), "Accessible.selected").toBool());
    EXPECT_FALSE(read(item("gridTab"), "Accessible.selected").toBool());
}

}  // namespace
}  // namespace tovo::desktop
