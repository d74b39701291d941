/*
 * Runs tables of inputs through the time-of-day functions, which work in minutes from midnight,
 * with 1440 for the midnight that ends the day. Text is parsed to minutes, minutes are stepped or
 * limited to a range, and a minute count becomes the next matching Date in a calendar's zone. The
 * tests share no state, and each row's text or name is printed when it fails.
 */
#include "core/time/TimeOfDay.h"

#include <gtest/gtest.h>

#include "support/VirtualLoop.h"

namespace tovo {
namespace {

TEST(TimeOfDay, ReadsWhatPeopleTypeIntoATimeField) {
    // Up to two digits are hours; with three or four, the last two are minutes, so 930 is 9 * 60 +
    // 30 = 570. Hour 24 gives 1440 whatever its minutes, yet they must still be below 60: 24:59
    // passes and 2460 does not. An empty optional means refused.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"17:30", 1050}, {"8", 480},       {"08", 480},
        {"930", 570},    {"0930", 570},    {"1630", 990},
        {"2400", 1440},  {"24", 1440},     {"0", 0},
        {"9:15", 555},   {"9:", 540},      {" 18:00\t", 1080},
        {"24:30", 1440}, {"+930", 570},    {"00:00", 0},
        {"25", {}},      {"25:00", {}},    {"12:60", {}},
        {"1260", {}},    {"12345", {}},    {"", {}},
        {"   ", {}},     {"ab", {}},       {":30", {}},
        {"-5", {}},      {"9:-5", {}},     {"9 30", {}},
        {"9.30", {}},    {"18:00:00", {}}, {"99999999999999999999", {}},
        {"+9:30", 570},  {"9:5", 545},     {"24:59", 1440},
        {"-930", {}},    {"2460", {}},     {"12:", 720},
    };
    for (const auto& [text, minutes] : cases) {
        EXPECT_EQ(parseTimeOfDay(text), minutes) << '"' << text << '"';
    }
}

TEST(TimeOfDay, ArrowStepsSnapToTheHalfHourGridAndStayInTheRange) {
    struct Case {
        const char* name;
        int minutes;
        int direction;
        int lower;
        int upper;
        int stepped;
    };
    // Off the grid, a step goes only to the nearest half hour in its direction: 555 up gives 570,
    // not 585. The range is applied last, so 980 up reaches 990 and is cut to 985.
    const Case cases[] = {
        {"up from the grid", 540, +1, 0, 990, 570},
        {"down from the grid", 540, -1, 0, 990, 510},
        {"up from off the grid snaps up", 555, +1, 0, 990, 570},
        {"down from off the grid snaps down", 555, -1, 0, 990, 540},
        {"one minute past the grid, down", 541, -1, 0, 990, 540},
        {"one minute before the grid, up", 539, +1, 0, 990, 540},
        {"the end field reaches midnight", 1410, +1, 570, 1440, 1440},
        {"and stays there", 1440, +1, 570, 1440, 1440},
        {"the start field stops at its upper bound", 990, +1, 0, 990, 990},
        {"off-grid up to an off-grid upper bound", 980, +1, 0, 985, 985},
        {"down stops at midnight", 0, -1, 0, 990, 0},
        {"down stops at the end field's lower bound", 570, -1, 570, 1440, 570},
        {"down to an off-grid lower bound", 570, -1, 555, 1440, 555},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steppedTimeOfDay(c.minutes, c.direction, c.lower, c.upper), c.stepped) << c.name;
    }
}

// The order shows only when the bounds are crossed: 100 in 600 to 500 is raised to 600, then
// lowered to 500. The other order would end at 600.
TEST(TimeOfDay, LimitingRaisesToTheLowerBoundFirstThenLowersToTheUpper) {
    EXPECT_EQ(limitedTimeOfDay(480, 0, 990), 480);
    EXPECT_EQ(limitedTimeOfDay(1050, 0, 990), 990);
    EXPECT_EQ(limitedTimeOfDay(540, 570, 1440), 570);
    // A range empty by mistake gives its upper bound.
    EXPECT_EQ(limitedTimeOfDay(100, 600, 500), 500);
}

TEST(TimeOfDay, NextTimeIsTodayOrTomorrowWhenTodaysHasPassed) {
    const Calendar berlin("Europe/Berlin", "en_US_POSIX");
    // The year is fixed because the rows below need the days on which Berlin changes its clocks in
    // 2026, 29 March and 25 October.
    const auto at = [](int month, int day, int hour, int minute = 0) {
        return test::localDate("Europe/Berlin", 2026, month, day, hour, minute);
    };
    struct Case {
        const char* name;
        Date now;
        int minutes;
        Date next;
    };
    // 150 minutes is 2:30. On 29 March clocks jump from 2:00 to 3:00, so the answer is 3:00. On 25
    // October 2:30 comes twice, and 150 elapsed minutes after midnight is the first.
    const Case cases[] = {
        {"later today", at(6, 10, 16, 0), 18 * 60, at(6, 10, 18, 0)},
        {"passed today", at(6, 10, 16, 0), 15 * 60, at(6, 11, 15, 0)},
        {"now exactly", at(6, 10, 16, 0), 16 * 60, at(6, 11, 16, 0)},
        {"24:00 is the coming midnight", at(6, 10, 16, 0), 1440, at(6, 11, 0, 0)},
        {"00:00 is the next midnight too", at(6, 10, 16, 0), 0, at(6, 11, 0, 0)},
        {"a skipped time is the end of the gap", at(3, 29, 1, 0), 150, at(3, 29, 3, 0)},
        {"tomorrow's skipped time", at(3, 28, 3, 0), 150, at(3, 29, 3, 0)},
        {"a repeated time is its first occurrence", at(10, 25, 1, 0), 150,
         at(10, 25, 0, 0) + std::chrono::minutes(150)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextTimeOfDay(c.minutes, c.now, berlin), c.next) << c.name;
    }
    // Both ends of 0 to 1440 are valid, as the rows above show; one minute beyond either gives no
    // date.
    EXPECT_EQ(nextTimeOfDay(1441, at(6, 10, 16, 0), berlin), std::nullopt);
    EXPECT_EQ(nextTimeOfDay(-1, at(6, 10, 16, 0), berlin), std::nullopt);
}

}  // namespace
}  // namespace tovo
