/*
 * Checks the text that duration() and stopwatch() make from a number of seconds. Tables of Case
 * values feed two parameterised suites, and each row goes through both the plain double and the
 * Seconds form, which must agree. Separate tests cover other chrono units and input that is not
 * finite. The expected strings are exact, so a change in padding, rounding or the switch to days
 * shows up as a failing row.
 */
#include "core/design/TimeFormat.h"

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovo {
namespace {

// The seconds are a double so that rows can hold fractions, negatives and -0.0.
struct Case {
    double seconds;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failing row then prints as "135 -> 0:02".
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.seconds << " -> " << c.expected;
}

class DurationFormat : public testing::TestWithParam<Case> {};

TEST_P(DurationFormat, WritesHoursAndMinutesOrDaysAndHours) {
    EXPECT_EQ(duration(GetParam().seconds), GetParam().expected);
    EXPECT_EQ(duration(Seconds{GetParam().seconds}), GetParam().expected);
}

// The rows sit on both sides of each unit's edge. For example 86400 + 5 * 3600 + 59 * 60 + 59 is
// one day and 21599 seconds, which is 5 whole hours; the remaining 59 minutes are dropped, giving
// "1d 5h".
INSTANTIATE_TEST_SUITE_P(
    Table, DurationFormat,
    testing::ValuesIn(std::vector<Case>{
        // Zero and below: negative counts as 0, and truncation never rounds up to a minute.
        {0, "0:00"},
        {-0.0, "0:00"},
        {-0.5, "0:00"},
        {-5, "0:00"},
        {-86400 * 3, "0:00"},
        {0.999, "0:00"},
        // The minute: seconds are dropped, not rounded.
        {59, "0:00"},
        {59.999, "0:00"},
        {60, "0:01"},
        {60.5, "0:01"},
        {119, "0:01"},
        {135, "0:02"},
        {599, "0:09"},
        {600, "0:10"},
        // The hour.
        {3599, "0:59"},
        {3599.9, "0:59"},
        {3600, "1:00"},
        {8100, "2:15"},
        {36000, "10:00"},
        // The day: the last minute of the first day, then days and hours.
        {86399, "23:59"},
        {86399.99, "23:59"},
        {86400, "1d 0h"},
        {86400 + 3599, "1d 0h"},
        {86400 + 3600, "1d 1h"},
        {86400 + 5 * 3600 + 59 * 60 + 59, "1d 5h"},
        {2 * 86400 - 1, "1d 23h"},
        {2 * 86400, "2d 0h"},
        {400 * 86400 + 7 * 3600, "400d 7h"},
    }));

class StopwatchFormat : public testing::TestWithParam<Case> {};

TEST_P(StopwatchFormat, WritesHoursMinutesAndSeconds) {
    EXPECT_EQ(stopwatch(GetParam().seconds), GetParam().expected);
    EXPECT_EQ(stopwatch(Seconds{GetParam().seconds}), GetParam().expected);
}

// Minutes and seconds are padded to two digits and hours are not: 3723 is 1 * 3600 + 2 * 60 + 3,
// so "1:02:03". Unlike duration(), there is no switch to days, so 97200 stays "27:00:00".
INSTANTIATE_TEST_SUITE_P(Table, StopwatchFormat,
                         testing::ValuesIn(std::vector<Case>{
                             {0, "0:00:00"},
                             {-1, "0:00:00"},
                             {-3723, "0:00:00"},
                             {0.999, "0:00:00"},
                             {1, "0:00:01"},
                             {9, "0:00:09"},
                             {10, "0:00:10"},
                             {59.999, "0:00:59"},
                             {60, "0:01:00"},
                             {3599, "0:59:59"},
                             {3600, "1:00:00"},
                             {3723, "1:02:03"},
                             {3723.9, "1:02:03"},
                             // Hours run on past a day.
                             {86399, "23:59:59"},
                             {86400, "24:00:00"},
                             {97200, "27:00:00"},
                             {360000, "100:00:00"},
                         }));

TEST(TimeFormats, TakeChronoDurations) {
    // Coarser units are passed without a cast and must be scaled to seconds: 135 minutes are 8100
    // seconds, hence "2:15".
    EXPECT_EQ(duration(std::chrono::minutes{135}), "2:15");
    EXPECT_EQ(stopwatch(std::chrono::hours{27}), "27:00:00");
}

// The design leaves non-finite input open; these pin down that it neither crashes nor prints
// nonsense such as a negative count.
TEST(TimeFormats, CountNaNAsZeroAndHugeValuesAsTheLargestCount) {
    // NaN compares false with everything, so a plain check for values below zero would let it
    // through to the integer conversion, which is undefined for NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(duration(nan), "0:00");
    EXPECT_EQ(stopwatch(nan), "0:00:00");
    EXPECT_EQ(duration(-infinity), "0:00");
    EXPECT_EQ(stopwatch(-infinity), "0:00:00");

    // 2^63 - 1 seconds.
    EXPECT_EQ(duration(infinity), "106751991167300d 15h");
    // The same count in both forms: 106751991167300 days leave 55807 seconds, which is 15:30:07.
    // The day form drops the 30 minutes and 7 seconds, and this one keeps them.
    EXPECT_EQ(stopwatch(infinity), "2562047788015215:30:07");
    EXPECT_EQ(duration(1e300), duration(infinity));
    // 2^63 is the first double past the largest 64-bit count, since 2^63 - 1 has no exact double.
    // It must already give the largest count, just as infinity does.
    EXPECT_EQ(stopwatch(0x1p63), stopwatch(infinity));
}

}  // namespace
}  // namespace tovo
