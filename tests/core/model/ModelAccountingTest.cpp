/*
 * Runs TovoModel on a simulated system whose clock the tests move by hand, so hours pass without
 * waiting. While a session is on, the model adds the span since its last mark to the history,
 * split by local day. The cases vary what happens in between: midnight, days of 23 or 25 hours,
 * sleep, a clock set back, an open panel. The later ones check the figures the panel asks for, the
 * week and grid layout and the folding of old days.
 */
#include "ModelFixture.h"

namespace tovo::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

class ModelAccounting : public ModelTest {
protected:
    // A session switched on by hand from `from` to `to`, awake throughout.
    TovoModel& runSession(Date from, Date to) {
        auto& model = launch(from);
        model.toggle();
        system->loop.advanceTo(to);
        model.toggle();
        return model;
    }
    double secondsOn(const TovoModel& model, Date day) const {
        return model.history().total(dayKeyOf(day)).count();
    }
};

TEST_F(ModelAccounting, ASessionAcrossMidnightIsSplitBetweenTheDays) {
    auto& model = runSession(local(6, 10, 23, 50), local(6, 11, 0, 20));
    EXPECT_DOUBLE_EQ(secondsOn(model, local(6, 10)), 600);
    EXPECT_DOUBLE_EQ(secondsOn(model, local(6, 11)), 1200);
    EXPECT_EQ(model.history().totals.size(), 2u);
    EXPECT_DOUBLE_EQ(model.sessionElapsed().count(), 1800);
}

TEST_F(ModelAccounting, ALongSessionCountsWholeDaysOfTheirRealLength) {
    struct Case {
        const char* name;
        int month, day;  // the first day; the session starts there at 12:00 and runs 47 hours
        double middle;   // seconds of the middle day
        double last;     // seconds of the last day
    };
    // The start at noon leaves 12 hours for the first day, and the last day gets what remains of
    // the 47: 47 - 12 - 24 = 11, or 10 after a middle day of 25 hours and 12 after one of 23.
    const Case cases[] = {
        {"ordinary days", 6, 10, 86400, 11 * 3600},
        {"fall back: a day of 25 hours", 10, 24, 90000, 10 * 3600},
        {"spring forward: a day of 23 hours", 3, 28, 82800, 12 * 3600},
    };
    for (const auto& c : cases) {
        const Date start = local(c.month, c.day, 12, 0);
        auto& model = runSession(start, start + hours(47));
        ASSERT_EQ(model.history().totals.size(), 3u) << c.name;
        const auto& totals = model.history().totals;
        // The keys are year, month and day with leading zeros, so the order of the map is the
        // order of the days.
        auto it = totals.begin();
        EXPECT_DOUBLE_EQ(it->second.count(), 12 * 3600) << c.name;
        EXPECT_DOUBLE_EQ((++it)->second.count(), c.middle) << c.name;
        EXPECT_DOUBLE_EQ((++it)->second.count(), c.last) << c.name;
        EXPECT_DOUBLE_EQ(model.allTimeTotal().count(), 47 * 3600) << c.name;
    }
}

TEST_F(ModelAccounting, TimeAsleepIsNotCounted) {
    auto& model = launch(local(6, 10, 22, 0));
    model.toggle();
    system->loop.advanceTo(local(6, 10, 23, 0));
    // The night lasts from 23:00 to 07:00 and leaves one counted hour on each side. Counted
    // through, the session would come to 36000 s.
    system->sleep(hours(8));
    EXPECT_TRUE(model.isEnabled());
    system->loop.advanceTo(local(6, 11, 8, 0));
    model.toggle();

    EXPECT_DOUBLE_EQ(secondsOn(model, local(6, 10)), 3600);
    EXPECT_DOUBLE_EQ(secondsOn(model, local(6, 11)), 3600);
    EXPECT_DOUBLE_EQ(model.history().lastSessionDuration.count(), 7200);
}

TEST_F(ModelAccounting, AnAccountingBetweenSleepAndWakeAddsNothing) {
    auto& model = launch(local(6, 10, 22, 0));
    model.toggle();
    system->loop.advance(hours(1));
    system->systemEvents.willSleep();
    // Eight hours pass with no notice of waking, so turnOff() comes at 07:00 in the middle of an
    // announced sleep. Only the hour before it may count, not nine.
    system->loop.passAsleep(hours(8));
    model.turnOff();  // arrives before the wake
    EXPECT_DOUBLE_EQ(model.history().allTimeTotal().count(), 3600);
    EXPECT_DOUBLE_EQ(model.history().lastSessionDuration.count(), 3600);
}

TEST_F(ModelAccounting, SleepWritesTheStoreFirst) {
    auto& model = launch(local(6, 10, 22, 0));
    model.toggle();
    system->loop.advance(minutes(2));
    system->systemEvents.willSleep();
    EXPECT_DOUBLE_EQ(storedHistory().total(dayKeyOf(local(6, 10))).count(), 120);
}

TEST_F(ModelAccounting, AClockSetBackBeforeTheMarkAddsNothingUntilItPassesIt) {
    auto& model = launch(local(6, 10, 10, 0));
    model.toggle();
    system->loop.advance(minutes(1));
    system->setClock(local(6, 10, 9, 0));
    system->loop.advance(minutes(1));  // the second pulse, a checkpoint at 09:01
    // The span from the mark at 10:00 to 09:01 is negative, so it must be dropped and not
    // subtracted.
    EXPECT_EQ(model.history().allTimeTotal(), Seconds{0});
    EXPECT_TRUE(model.isEnabled());

    // Counting resumes at the old mark: 10:00 to 10:30 gives 1800 s. Had the mark followed the
    // clock back to 09:01, this would be 5340 s.
    system->loop.advanceTo(local(6, 10, 10, 30));
    model.toggle();
    EXPECT_DOUBLE_EQ(secondsOn(model, local(6, 10)), 1800);
    EXPECT_DOUBLE_EQ(model.sessionElapsed().count(), 1800);
}

TEST_F(ModelAccounting, TheTickerKeepsTheFiguresLiveWhileThePanelIsOpen) {
    auto& model = launch(local(6, 10, 12, 0));
    model.toggle();
    system->loop.advance(seconds(10));
    std::vector<ModelProperty> notices;
    auto subscription = model.subscribe([&](ModelProperty p) { notices.push_back(p); });

    model.startTicking();
    // startTicking() brings the figures up to date at once, before the first tick. That explains
    // the four notices below: one from here and one for each of the three seconds.
    EXPECT_DOUBLE_EQ(model.sessionElapsed().count(), 10);
    system->loop.advance(seconds(3));
    EXPECT_DOUBLE_EQ(model.sessionElapsed().count(), 13);
    EXPECT_DOUBLE_EQ(secondsOn(model, local(6, 10)), 13);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), ModelProperty::sessionElapsed), 4);

    model.stopTicking();
    system->loop.advance(seconds(3));
    EXPECT_DOUBLE_EQ(model.sessionElapsed().count(), 13);
    // Ticks change the figures in memory only and leave the store alone.
    EXPECT_EQ(storedHistory().total(dayKeyOf(local(6, 10))), Seconds{0});  // nothing saved
}

TEST_F(ModelAccounting, ThePanelsQueriesReadTheHistory) {
    // The store has to be written before the model is created, because the history is loaded then.
    writeStore(R"({"history":{"totals":{"2026-06-09":3600,"2026-06-10":60},"carried":100}})");
    systemAt(local(6, 10, 12, 0));
    auto& model = createModel();

    EXPECT_DOUBLE_EQ(model.total(local(6, 9, 23, 59)).count(), 3600);
    EXPECT_DOUBLE_EQ(model.total(local(6, 10, 0, 0)).count(), 60);
    EXPECT_EQ(model.total(local(6, 8)), Seconds{0});
    EXPECT_DOUBLE_EQ(model.allTimeTotal().count(), 3760);

    const auto week = model.weekDays();
    ASSERT_EQ(week.size(), 7u);
    EXPECT_EQ(week.front(), local(6, 7));  // en_US_POSIX weeks begin on Sunday
    EXPECT_EQ(week.back(), local(6, 13));

    // The locale changes under a living model, so the first day of the week cannot be worked out
    // once and kept.
    system->loop.setLocale("de_DE");
    EXPECT_EQ(model.weekDays().front(), local(6, 8));  // and German ones on Monday
}

TEST_F(ModelAccounting, GridColumnsEndWithTheWeekOfTheDate) {
    const auto calendar = berlin();
    const Date today = local(6, 10, 12, 0);
    const auto columns = TovoModel::gridColumns(today, TovoModel::gridWeeks, calendar);
    ASSERT_EQ(columns.size(), 26u);
    for (const auto& column : columns)
        ASSERT_EQ(column.size(), 7u);
    EXPECT_EQ(columns.back().front(), local(6, 7));
    // The last column starts on 7 June, and 25 weeks or 175 days before that is 14 December.
    EXPECT_EQ(columns.front().front(), localDate(zone, 2025, 12, 14));
    EXPECT_EQ(columns[24].back(), local(6, 6));
    // The given date is at 12:00, but the grid holds the start of each day, so the search is for
    // midnight.
    EXPECT_TRUE(std::find(columns.back().begin(), columns.back().end(), local(6, 10)) !=
                columns.back().end());
    EXPECT_TRUE(TovoModel::gridColumns(today, 0, calendar).empty());
    EXPECT_TRUE(TovoModel::gridColumns(today, -1, calendar).empty());

    // Across the spring change, every day still begins at local midnight.
    const auto spring = TovoModel::gridColumns(local(4, 1), 2, calendar);
    ASSERT_EQ(spring.size(), 2u);
    EXPECT_EQ(spring[0][0], local(3, 22));
    EXPECT_EQ(spring[1][0], local(3, 29));
    // 29 March has 23 hours: adding 24 to its midnight would give 01:00 on the 30th.
    EXPECT_EQ(spring[1][1], local(3, 30));
    const auto autumn = TovoModel::gridColumns(local(10, 28), 1, calendar);
    ASSERT_EQ(autumn.size(), 1u);
    EXPECT_EQ(autumn[0][0], local(10, 25));
    // 25 October has 25 hours: adding 24 to its midnight would give 23:00 on the same day.
    EXPECT_EQ(autumn[0][1], local(10, 26));
    EXPECT_EQ(autumn[0][6], local(10, 31));
}

TEST_F(ModelAccounting, HeatLevels) {
    // A level starts exactly at its bound: 180, 7200, 14400 and 21600 s. Pairs such as 179 and 180
    // catch a comparison that is off by one.
    const std::pair<double, int> cases[] = {{0, 0},     {179, 0},   {180, 1},
                                            {7199, 1},  {7200, 2},  {14400, 3},
                                            {21599, 3}, {21600, 4}, {86400, 4}};
    for (const auto& [total, level] : cases) {
        EXPECT_EQ(TovoModel::heatLevel(Seconds{total}), level) << total;
    }
}

TEST_F(ModelAccounting, OldDaysAreFoldedAtLoadAndAtCheckpoints) {
    writeStore(R"({"history":{"totals":{"2026-06-08":10,"2026-06-09":20,"2026-12-15":30}}})");
    systemAt(local(12, 15, 23, 58));
    // On 15 December the window starts at 9 June, so loading moves the 10 s of 8 June into carried
    // and the total stays 10 + 20 + 30 = 60.
    auto& model = createModel();
    EXPECT_EQ(model.history().totals.count("2026-06-08"), 0u);
    EXPECT_DOUBLE_EQ(model.history().total("2026-06-09").count(), 20);
    EXPECT_DOUBLE_EQ(model.history().carried.count(), 10);
    EXPECT_DOUBLE_EQ(model.allTimeTotal().count(), 60);

    // Past midnight the next checkpoint folds 2026-06-09 too.
    model.toggle();
    // The clock goes from 23:58 to 00:02 on 16 December, and the window moves on by a day. carried
    // becomes 10 + 20 = 30, and the total grows only by the 240 s of the session.
    system->loop.advance(minutes(4));
    EXPECT_EQ(model.history().totals.count("2026-06-09"), 0u);
    EXPECT_DOUBLE_EQ(model.history().carried.count(), 30);
    EXPECT_DOUBLE_EQ(model.allTimeTotal().count(), 60 + 240);
}

}  // namespace
}  // namespace tovo::test
