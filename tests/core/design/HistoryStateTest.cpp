// The history views' values as read from a real model on fake ports.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/design/HistoryFixture.h"

namespace tovo::test {
namespace {

// Gathers the bar heights in week order, so that a test can compare all seven days at once.
std::vector<double> heightsOf(const HistoryState& state) {
    std::vector<double> heights;
    for (const HistoryDay& day : state.week)
        heights.push_back(day.barHeight);
    return heights;
}

// A bar is 46 * seconds / scale points high, where the scale is the week's maximum but never under
// 3600 seconds. So 1800 of 1800 seconds gives 46 * 1800 / 3600 = 23, not a full bar. A day with
// time on it is raised to at least 4 points: 60 seconds beside ten hours would come to about 0.08.
// Zero seconds stays at 0, which keeps an empty day distinct from a short one.
TEST(HistoryBars, HeightFollowsTheWeeksScaleOfAtLeastAnHour) {
    struct Case {
        const char* name;
        double seconds;
        double weekMaximum;
        double height;
    };
    const Case cases[] = {
        {"nothing recorded", 0, 0, 0},
        {"ten seconds still show", 10, 10, 4},
        {"the week's maximum fills the track", 5400, 5400, 46},
        {"half of an hour's scale", 1800, 1800, 23},
        {"half of a longer maximum", 3 * 3600, 6 * 3600, 23},
        {"exactly an hour", 3600, 3600, 46},
        {"a short day beside a long one", 60, 10 * 3600, 4},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(HistoryState::barHeight(c.seconds, c.weekMaximum), c.height) << c.name;
    }
}

TEST_F(HistoryFixture, WeekRunsFromTheLocalesFirstWeekdayWithTodayAndTheDaysToCome) {
    launchWith({{"2026-06-08", 10}, {"2026-06-09", 5400}, {"2026-06-10", 2 * 3600 + 15 * 60}});
    const HistoryState history = state();
    // Stops the test here if the week has another size, because the indices below would read past
    // its end.
    ASSERT_EQ(history.week.size(), 7U);
    std::string letters;
    for (const HistoryDay& day : history.week)
        letters += day.letter;
    EXPECT_EQ(letters, "MTWTFSS");
    EXPECT_EQ(history.week[2].weekdayName, "Wednesday");
    // Durations are cut to whole minutes, so Monday's ten seconds read as 0:00 although its bar is
    // visible.
    EXPECT_EQ(history.week[0].duration, "0:00");
    EXPECT_EQ(history.week[2].duration, "2:15");
    // Ten seconds: a 4-point bar at level 0; the week's maximum fills the track.
    const std::vector<double> heights = heightsOf(history);
    // Today's 8100 seconds are the week's maximum and more than an hour, so they set the scale:
    // Tuesday gets 46 * 5400 / 8100, about 30.7 points.
    const double expected[] = {4, 46 * 5400.0 / 8100, 46, 0, 0, 0, 0};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(heights[i], expected[i]) << i;
    EXPECT_EQ(history.week[0].level, 0);
    EXPECT_EQ(history.week[1].level, 1);
    // Today is not a future day: Wednesday is index 2 in a week from Monday, and the future starts
    // at index 3.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(history.week[i].isToday, i == 2) << i;
        EXPECT_EQ(history.week[i].isFuture, i > 2) << i;
    }
    // The seconds are added before they are cut to minutes: 10 + 5400 + 8100 = 13510, which is
    // 3:45 and ten seconds.
    EXPECT_EQ(history.weekTotal, "3:45");
}

TEST_F(HistoryFixture, NothingRecordedSumsToZeroAndHasNoAllTimeFigure) {
    launchWith({});
    const HistoryState history = state();
    EXPECT_EQ(heightsOf(history), std::vector<double>(7, 0));
    EXPECT_EQ(history.weekTotal, "0:00");
    EXPECT_EQ(history.gridTotal, "0:00");
    // The all-time figure is empty when nothing was recorded, unlike the two totals, which read
    // 0:00.
    EXPECT_EQ(history.allTime, "");
}

TEST_F(HistoryFixture, GridHoldsTheLastWeeksWithTheirTotals) {
    // Today, the first day of the oldest column, the day before it, and a folded-away past.
    launchWith({{"2026-06-10", 3600}, {"2025-12-15", 7200}, {"2025-12-14", 600}}, wednesday(), 1800,
               12);
    // The last of the 26 columns starts on Monday 8 June 2026. The first lies 25 weeks, or 175
    // days, earlier, on Monday 15 December 2025, so 14 December falls just outside the grid.
    const HistoryState history = state();
    ASSERT_EQ(history.grid.size(), 26U);
    for (const auto& column : history.grid)
        EXPECT_EQ(column.size(), 7U);
    const HistoryDay& oldest = history.grid.front().front();
    EXPECT_EQ(oldest.weekdayName, "Monday");
    EXPECT_EQ(oldest.seconds, 7200);
    EXPECT_EQ(oldest.level, 2);
    const auto& last = history.grid.back();
    // The last column is the current week, with rows counted from Monday: row 2 is Wednesday, and
    // the rows after it are still to come.
    EXPECT_TRUE(last[2].isToday);
    EXPECT_FALSE(last[1].isFuture);
    EXPECT_TRUE(last[3].isFuture);
    EXPECT_TRUE(last[6].isFuture);
    EXPECT_EQ(history.rowLetters, (std::array<std::string, 7>{"M", "", "W", "", "F", "", ""}));
    // Counts only the days in the grid: 3600 + 7200 = 10800 seconds. The 600 seconds of 14
    // December are left out.
    EXPECT_EQ(history.gridTotal, "3:00");
    // Adds the day before the grid and the carried seconds: 3600 + 7200 + 600 + 1800 = 13200,
    // which is 3:40.
    EXPECT_EQ(history.allTime, "3:40");
    EXPECT_EQ(history.sessionCount, 12);
}

// The letters belong to the weekdays and not to fixed rows. With Sunday in row 0, Monday,
// Wednesday and Friday move down to rows 1, 3 and 5.
TEST_F(HistoryFixture, RowLettersFollowAWeekStartingOnSunday) {
    launchWith({}, wednesday(), 0, 0, "en_US");
    EXPECT_EQ(state().rowLetters, (std::array<std::string, 7>{"", "M", "", "W", "", "F", ""}));
}

TEST_F(HistoryFixture, HoveredDayIsWrittenInTheUsersLocale) {
    struct Case {
        const char* locale;
        const char* today;
        const char* oldest;
    };
    // The oldest day differs because the first column starts on Monday 15 December in Britain and
    // Germany but on Sunday 14 December in the United States. The 59 extra seconds launched below
    // are dropped from 2:15.
    const Case cases[] = {
        {"en_GB", "Wed, 10 Jun  2:15", "Mon, 15 Dec  0:00"},
        {"en_US", "Wed, Jun 10  2:15", "Sun, Dec 14  0:00"},
        {"de_DE", "Mi., 10. Juni  2:15", "Mo., 15. Dez.  0:00"},
    };
    for (const Case& c : cases) {
        launchWith({{"2026-06-10", 2 * 3600 + 15 * 60 + 59}}, wednesday(), 0, 0, c.locale);
        const HistoryState history = state();
        // Berlin's days start the evening before in UTC: the local date is the one written.
        const auto& last = history.grid.back();
        // Today is found by its flag because its row depends on the locale: 2 when weeks start on
        // Monday, 3 when they start on Sunday.
        const auto today = std::find_if(last.begin(), last.end(),
                                        [](const HistoryDay& day) { return day.isToday; });
        ASSERT_NE(today, last.end());
        EXPECT_EQ(history.daySummary(today->date), c.today) << c.locale;
        EXPECT_EQ(history.daySummary(history.grid.front().front().date), c.oldest) << c.locale;
    }
}

TEST_F(HistoryFixture, HoveredDayOutsideTheGridHasNoSummary) {
    launchWith({});
    const HistoryState history = state();
    EXPECT_EQ(history.daySummary(history.grid.front().front().date - 86400), "");
    // A summary needs the exact date of a cell. Today's date moved by 1 matches none, even though
    // today itself is in the grid.
    EXPECT_EQ(history.daySummary(history.grid.back()[2].date + 1), "");
}

TEST_F(HistoryFixture, TheFirstOpeningAfterMidnightShowsTheNewDayAsToday) {
    // Off, and the panel closed, from Wednesday evening into Thursday.
    launchWith({{"2026-06-10", 3600}}, local(6, 10, 23, 50));
    // As the application does: every change of the model is shown.
    HistoryState shown = state();
    // Declared after the state its callback writes to, so it is destroyed before that state.
    const Registration following =
        modelUnderTest->subscribe([&](ModelProperty) { shown = state(); });
    // Reads the latest shown state on each call. If no day were marked as today it would return 7,
    // the size of the week, and the comparisons would fail.
    const auto todayIndex = [&shown] {
        const HistoryState& history = shown;
        const auto today = std::find_if(history.week.begin(), history.week.end(),
                                        [](const HistoryDay& day) { return day.isToday; });
        return today - history.week.begin();
    };
    EXPECT_EQ(todayIndex(), 2);

    // Moves from 23:50 to 00:10 on Thursday. The shown state can change only through a
    // notification, so index 3 below proves that the model has sent one by the time startTicking
    // returns.
    system->loop.advance(Seconds{20 * 60});
    modelUnderTest->startTicking();
    EXPECT_EQ(todayIndex(), 3);
    EXPECT_FALSE(shown.week[3].isFuture);

    // And while it stays open across the next midnight.
    modelUnderTest->stopTicking();
    // From 00:10 this leads to 23:59 on the same Thursday, so today stays at index 3 until the
    // next 60 seconds reach midnight.
    system->loop.advance(Seconds{(23 * 60 + 49) * 60});
    modelUnderTest->startTicking();
    EXPECT_EQ(todayIndex(), 3);
    system->loop.advance(Seconds{60});
    EXPECT_EQ(todayIndex(), 4);
    modelUnderTest->stopTicking();
}

}  // namespace
}  // namespace tovo::test
