/*
 * Checks the two texts for the end of a timed switch, the local clock time and the time left,
 * against a fixed moment in Berlin.
 */
#include "core/design/SwitchEndText.h"

#include <gtest/gtest.h>

#include "support/VirtualLoop.h"

namespace tovo {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(SwitchEndText, NamesTheEndByTheLocalClockAndTheTimeLeft) {
    const Calendar berlin("Europe/Berlin", "en_US_POSIX");
    const Date now = test::localDate("Europe/Berlin", 2026, 6, 10, 16, 36, 30);  // a Wednesday
    struct Case {
        Seconds ahead;
        const char* until;
        const char* left;
    };
    // The clock time is cut to the minute but the time left is rounded up: 83 minutes 30 seconds
    // give 1:24, and one second still gives 0:01. A past end shows 0:00. The weekday appears from
    // 24 hours ahead, not at midnight.
    const Case cases[] = {
        {minutes(83) + seconds(30), "until 18:00", "1:24"},
        {minutes(83), "until 17:59", "1:23"},
        {seconds(1), "until 16:36", "0:01"},
        {seconds(0), "until 16:36", "0:00"},
        {seconds(-5), "until 16:36", "0:00"},
        {hours(7) + minutes(30), "until 00:06", "7:30"},
        {hours(23) + minutes(59), "until 16:35", "23:59"},
        {hours(24), "until Thu 16:36", "1d 0h"},
        {hours(50), "until Fri 18:36", "2d 2h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(untilText(now + c.ahead, now, berlin), c.until) << c.until;
        EXPECT_EQ(timeLeftText(now + c.ahead, now), c.left) << c.left;
    }
}

}  // namespace
}  // namespace tovo
