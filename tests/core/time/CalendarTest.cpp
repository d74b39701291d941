/*
 * Checks the calendar's local-day arithmetic, weekdays, day keys and system settings, mostly
 * through tables of cases. Expected moments are built by utc() from plain UTC fields, and text()
 * turns both sides into the same printable form before most comparisons. Longer loops hold the
 * calendar against localtime_r and ICU as references. Tests that change TZ or the locale variables
 * first create an Environment, which puts the process-wide values back when the test ends; those
 * that also use localtime_r must call tzset after each change.
 */
#include "core/time/Calendar.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace tovo {
namespace {

// Expected moments are written in UTC and computed without the calendar under test.
Date utc(int y, int m, int d, int h = 0, int mi = 0, double s = 0) {
    using namespace std::chrono;
    // A sys_days counts whole days since 1970-01-01, so no time zone enters: utc(1970, 1, 2, 1) is
    // 86400 + 3600 = 90000 seconds.
    const sys_days day = year{y} / month{static_cast<unsigned>(m)} / d;
    const double seconds =
        static_cast<double>(day.time_since_epoch().count()) * 86400.0 + h * 3600.0 + mi * 60.0 + s;
    return dateFromSecondsSince1970(seconds);
}

// An empty optional becomes "none", so an expected refusal and an actual one compare equal. The
// cast drops fractions, so comparisons through this function agree to the whole second only.
std::string text(std::optional<Date> date) {
    if (!date) return "none";
    const auto seconds = static_cast<std::time_t>(secondsSince1970(*date));
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &fields);
    return buffer;
}

// Saves and restores the variables that Calendar::system() reads.
class Environment {
public:
    // The values are copied into strings because a later setenv may invalidate what getenv
    // returned. An unset variable is kept apart from an empty one, since the two mean different
    // things for TZ.
    Environment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Also runs on the early return of a failed ASSERT, so one test's settings do not reach the
    // next. Variables that were unset are removed again.
    ~Environment() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        // The C library keeps its own parsed copy of TZ; without this call it could go on using
        // the last zone a test set.
        tzset();
    }
    // Replaces an existing value but leaves the C library's zone as it was: a test that goes on to
    // call localtime_r has to call tzset itself.
    static void set(const char* name, const char* value) { setenv(name, value, 1); }
    static void unset(const char* name) { unsetenv(name); }
    static void clearLocale() {
        unsetenv("LC_ALL");
        unsetenv("LC_TIME");
        unsetenv("LANG");
    }

private:
    // A variable that a test changes has to be listed here, or its old value is not restored.
    static constexpr const char* kNames[] = {"TZ", "LC_ALL", "LC_TIME", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

constexpr const char* kNewYork = "America/New_York";
constexpr const char* kBerlin = "Europe/Berlin";
constexpr const char* kLordHowe = "Australia/Lord_Howe";  // +10:30, +11:00 in summer

// ---------------------------------------------------------------------------------------------
// dateOnDay: the time on the day, the next existing time in a gap, the first of two when repeated

struct DateOnDayCase {
    const char* zone;
    const char* what;
    Date day;  // any moment of the local day
    int hour, minute, second;
    std::optional<Date> expected;
};

// A skipped wall time yields the first moment after the gap, not a time moved by the gap's length:
// 02:30 in New York on 2026-03-08 gives 07:00 UTC, which is 03:00 EDT. A repeated time yields the
// earlier moment, so 01:30 on 2026-11-01 is 05:30 UTC and not 06:30.
TEST(CalendarDateOnDay, FindsWallTimesAcrossDaylightSavingChanges) {
    const DateOnDayCase cases[] = {
        // New York 2026-03-08: 02:00 EST -> 03:00 EDT.
        {kNewYork, "ordinary time on spring-forward day", utc(2026, 3, 8, 16), 9, 0, 0,
         utc(2026, 3, 8, 13)},
        {kNewYork, "before the gap", utc(2026, 3, 8, 16), 1, 59, 59, utc(2026, 3, 8, 6, 59, 59)},
        {kNewYork, "start of the gap", utc(2026, 3, 8, 16), 2, 0, 0, utc(2026, 3, 8, 7)},
        {kNewYork, "inside the gap: first moment after it", utc(2026, 3, 8, 16), 2, 30, 0,
         utc(2026, 3, 8, 7)},
        {kNewYork, "end of the gap", utc(2026, 3, 8, 16), 3, 0, 0, utc(2026, 3, 8, 7)},
        {kNewYork, "after the gap", utc(2026, 3, 8, 16), 3, 30, 0, utc(2026, 3, 8, 7, 30)},
        {kNewYork, "day given by its last second", utc(2026, 3, 9, 3, 59, 59), 2, 30, 0,
         utc(2026, 3, 8, 7)},
        // New York 2026-11-01: 02:00 EDT -> 01:00 EST; 01:00-02:00 happens twice.
        {kNewYork, "repeated time: first (EDT)", utc(2026, 11, 1, 17), 1, 30, 0,
         utc(2026, 11, 1, 5, 30)},
        {kNewYork, "start of the repeated hour", utc(2026, 11, 1, 17), 1, 0, 0,
         utc(2026, 11, 1, 5)},
        {kNewYork, "after the repeat (EST)", utc(2026, 11, 1, 17), 2, 0, 0, utc(2026, 11, 1, 7)},
        {kNewYork, "evening after fall-back", utc(2026, 11, 1, 17), 17, 0, 0, utc(2026, 11, 1, 22)},
        // Berlin 2026-03-29: 02:00 CET -> 03:00 CEST.
        {kBerlin, "inside the gap", utc(2026, 3, 29, 10), 2, 30, 0, utc(2026, 3, 29, 1)},
        {kBerlin, "before the gap", utc(2026, 3, 29, 10), 1, 59, 0, utc(2026, 3, 29, 0, 59)},
        {kBerlin, "after the gap", utc(2026, 3, 29, 10), 9, 0, 0, utc(2026, 3, 29, 7)},
        // Berlin 2026-10-25: 03:00 CEST -> 02:00 CET; 02:00-03:00 happens twice.
        {kBerlin, "repeated time: first (CEST)", utc(2026, 10, 25, 10), 2, 30, 0,
         utc(2026, 10, 25, 0, 30)},
        {kBerlin, "after the repeat (CET)", utc(2026, 10, 25, 10), 3, 0, 0, utc(2026, 10, 25, 2)},
        {kBerlin, "midnight before the repeat", utc(2026, 10, 25, 10), 0, 0, 0,
         utc(2026, 10, 24, 22)},
        // Lord Howe 2026-10-04: 02:00 +10:30 -> 02:30 +11:00 (a 30-minute gap).
        {kLordHowe, "inside the half-hour gap", utc(2026, 10, 4, 1), 2, 15, 0,
         utc(2026, 10, 3, 15, 30)},
        {kLordHowe, "start of the half-hour gap", utc(2026, 10, 4, 1), 2, 0, 0,
         utc(2026, 10, 3, 15, 30)},
        {kLordHowe, "before the gap", utc(2026, 10, 4, 1), 1, 59, 0, utc(2026, 10, 3, 15, 29)},
        {kLordHowe, "end of the gap", utc(2026, 10, 4, 1), 2, 30, 0, utc(2026, 10, 3, 15, 30)},
        {kLordHowe, "after the gap", utc(2026, 10, 4, 1), 9, 0, 0, utc(2026, 10, 3, 22)},
        // Lord Howe 2026-04-05: 02:00 +11:00 -> 01:30 +10:30; 01:30-02:00 happens twice.
        {kLordHowe, "repeated time: first (+11:00)", utc(2026, 4, 5, 1, 30), 1, 45, 0,
         utc(2026, 4, 4, 14, 45)},
        {kLordHowe, "before the repeat", utc(2026, 4, 5, 1, 30), 1, 29, 0, utc(2026, 4, 4, 14, 29)},
        {kLordHowe, "after the repeat (+10:30)", utc(2026, 4, 5, 1, 30), 2, 0, 0,
         utc(2026, 4, 4, 15, 30)},
        // Fields out of range give nothing (the design's end at 1440).
        {kNewYork, "hour 24", utc(2026, 6, 1, 16), 24, 0, 0, std::nullopt},
        {kNewYork, "minute 60", utc(2026, 6, 1, 16), 9, 60, 0, std::nullopt},
        {kNewYork, "second 60", utc(2026, 6, 1, 16), 9, 0, 60, std::nullopt},
        {kNewYork, "negative hour", utc(2026, 6, 1, 16), -1, 0, 0, std::nullopt},
        {kNewYork, "last second of the day", utc(2026, 6, 1, 16), 23, 59, 59,
         utc(2026, 6, 2, 3, 59, 59)},
    };
    for (const auto& c : cases) {
        const Calendar calendar(c.zone, "en_US");
        const auto found = calendar.dateOnDay(c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(text(found), text(c.expected)) << c.zone << ": " << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// startOfDay, addingDays, isSameDay

struct MomentCase {
    const char* zone;
    const char* what;
    Date date;
    std::optional<Date> expected;
};

// The case at 04:59:59.75 UTC guards against rounding: taken up to 05:00 it would already be 8
// March in New York. The fall-back case at 04:30 UTC is 23:30 EST, 24.5 hours after its day began,
// and must still find that day's start.
TEST(CalendarStartOfDay, IsTheFirstMomentOfTheLocalDay) {
    const MomentCase cases[] = {
        {kNewYork, "spring-forward day", utc(2026, 3, 8, 16), utc(2026, 3, 8, 5)},
        {kNewYork, "fall-back day, late evening", utc(2026, 11, 2, 4, 30), utc(2026, 11, 1, 4)},
        {kNewYork, "exactly midnight", utc(2026, 3, 8, 5), utc(2026, 3, 8, 5)},
        {kNewYork, "a second before midnight", utc(2026, 3, 8, 4, 59, 59), utc(2026, 3, 7, 5)},
        {kNewYork, "a quarter second before midnight", utc(2026, 3, 8, 4, 59, 59.75),
         utc(2026, 3, 7, 5)},
        {kNewYork, "day after spring-forward", utc(2026, 3, 9, 12), utc(2026, 3, 9, 4)},
        {kBerlin, "spring-forward day", utc(2026, 3, 29, 10), utc(2026, 3, 28, 23)},
        {kBerlin, "fall-back day", utc(2026, 10, 25, 10), utc(2026, 10, 24, 22)},
        {kLordHowe, "spring-forward day", utc(2026, 10, 4, 1), utc(2026, 10, 3, 13, 30)},
        {kLordHowe, "day after spring-forward", utc(2026, 10, 5, 1), utc(2026, 10, 4, 13)},
        {kLordHowe, "fall-back day", utc(2026, 4, 5, 1, 30), utc(2026, 4, 4, 13)},
        {kLordHowe, "day after fall-back", utc(2026, 4, 6, 1, 30), utc(2026, 4, 5, 13, 30)},
        // Santiago skips midnight (00:00 -> 01:00 on 2026-09-06): the day starts at 01:00.
        {"America/Santiago", "midnight skipped", utc(2026, 9, 6, 15), utc(2026, 9, 6, 4)},
        // Havana repeats midnight (01:00 -> 00:00 on 2026-11-01): the first midnight.
        {"America/Havana", "midnight repeated", utc(2026, 11, 1, 18), utc(2026, 11, 1, 4)},
    };
    for (const auto& c : cases) {
        const Calendar calendar(c.zone, "en_US");
        EXPECT_EQ(text(calendar.startOfDay(c.date)), text(c.expected)) << c.zone << ": " << c.what;
    }
}

struct AddingCase {
    const char* zone;
    const char* what;
    int days;
    Date date;
    std::optional<Date> expected;
};

// Days are local days, not 24-hour steps: noon on 7 March in New York is 17:00 UTC, and noon the
// next day is 16:00 UTC, 23 hours later. Unlike dateOnDay, a result inside a gap moves forward by
// the gap's length, so 02:30 becomes 03:30 EDT and not 03:00. Stepping backwards does the same:
// 02:30 CEST in Berlin on 30 March goes to 03:30 CEST on the 29th.
TEST(CalendarAddingDays, KeepsTheWallClockTimeAcrossDaylightSavingChanges) {
    // In a repeated hour the side the step comes from decides. From 31 October 01:30 EDT the
    // result is the first 01:30 (05:30 UTC); from 2 November 01:30 EST it is the second (06:30
    // UTC).
    const AddingCase cases[] = {
        {kNewYork, "noon into spring-forward day (23 h)", 1, utc(2026, 3, 7, 17),
         utc(2026, 3, 8, 16)},
        {kNewYork, "noon back from spring-forward day", -1, utc(2026, 3, 8, 16),
         utc(2026, 3, 7, 17)},
        {kNewYork, "midnight to midnight", 1, utc(2026, 3, 8, 5), utc(2026, 3, 9, 4)},
        {kNewYork, "into the gap: moved forward by the gap", 1, utc(2026, 3, 7, 7, 30),
         utc(2026, 3, 8, 7, 30)},
        {kNewYork, "noon into fall-back day (25 h)", 1, utc(2026, 10, 31, 16),
         utc(2026, 11, 1, 17)},
        {kNewYork, "into the repeated hour: first", 1, utc(2026, 10, 31, 5, 30),
         utc(2026, 11, 1, 5, 30)},
        {kNewYork, "into the repeated hour from after: second", -1, utc(2026, 11, 2, 6, 30),
         utc(2026, 11, 1, 6, 30)},
        {kBerlin, "back into the gap: moved forward by the gap", -1, utc(2026, 3, 30, 0, 30),
         utc(2026, 3, 29, 1, 30)},
        {kNewYork, "a week across the change", 7, utc(2026, 3, 4, 17), utc(2026, 3, 11, 16)},
        {kNewYork, "zero days", 0, utc(2026, 3, 8, 16), utc(2026, 3, 8, 16)},
        {kNewYork, "189 days back", -189, utc(2026, 12, 15, 5), utc(2026, 6, 9, 4)},
        {kBerlin, "noon into spring-forward day", 1, utc(2026, 3, 28, 11), utc(2026, 3, 29, 10)},
        {kBerlin, "midnight into fall-back day", 1, utc(2026, 10, 23, 22), utc(2026, 10, 24, 22)},
        {kBerlin, "midnight out of fall-back day (25 h)", 1, utc(2026, 10, 24, 22),
         utc(2026, 10, 25, 23)},
        {kLordHowe, "noon into spring-forward day (23.5 h)", 1, utc(2026, 10, 3, 1, 30),
         utc(2026, 10, 4, 1)},
        {kLordHowe, "noon into fall-back day (24.5 h)", 1, utc(2026, 4, 4, 1),
         utc(2026, 4, 5, 1, 30)},
        {kLordHowe, "into the half-hour gap", 1, utc(2026, 10, 2, 15, 45),
         utc(2026, 10, 3, 15, 45)},
    };
    for (const auto& c : cases) {
        const Calendar calendar(c.zone, "en_US");
        EXPECT_EQ(text(calendar.addingDays(c.days, c.date)), text(c.expected))
            << c.zone << ": " << c.what;
    }
}

TEST(CalendarIsSameDay, ComparesLocalDays) {
    const Calendar newYork(kNewYork, "en_US");
    const Calendar berlin(kBerlin, "de_DE");
    const Calendar lordHowe(kLordHowe, "en_AU");
    // Local midnight of 2026-03-08 in New York is 05:00 UTC.
    EXPECT_TRUE(newYork.isSameDay(utc(2026, 3, 8, 5), utc(2026, 3, 9, 3, 59, 59)));
    EXPECT_FALSE(newYork.isSameDay(utc(2026, 3, 8, 4, 59, 59), utc(2026, 3, 8, 5)));
    // The same two moments in Berlin (06:00 and 04:59 next day) are on different days.
    EXPECT_FALSE(berlin.isSameDay(utc(2026, 3, 8, 5), utc(2026, 3, 9, 3, 59, 59)));
    EXPECT_TRUE(berlin.isSameDay(utc(2026, 3, 8, 4, 59, 59), utc(2026, 3, 8, 5)));
    // These are the two ends of 4 October on Lord Howe, 00:00 +10:30 and 23:59:59 +11:00, a day of
    // only 23.5 hours.
    EXPECT_TRUE(lordHowe.isSameDay(utc(2026, 10, 3, 13, 30), utc(2026, 10, 4, 12, 59, 59)));
    EXPECT_FALSE(lordHowe.isSameDay(utc(2026, 10, 3, 13, 29, 59), utc(2026, 10, 3, 13, 30)));
}

// ---------------------------------------------------------------------------------------------
// Weekdays, first weekday, symbols, the week

TEST(CalendarWeekday, IsOneForSundayAndSevenForSaturdayWhateverTheFirstWeekday) {
    struct Case {
        const char* zone;
        const char* locale;
        int firstWeekday;
    };
    const Case cases[] = {
        {kNewYork, "en_US", 1}, {kNewYork, "de_DE", 2},  {kBerlin, "de_DE", 2},
        {kBerlin, "en_GB", 2},  {kLordHowe, "en_GB", 2}, {kLordHowe, "en_US", 1},
        {kBerlin, "ar_EG", 7},
    };
    for (const auto& c : cases) {
        const Calendar calendar(c.zone, c.locale);
        EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday) << c.locale;
        // Noon local on Sunday 2026-03-15 and Saturday 2026-03-21 in every zone here.
        const auto sunday = calendar.dateOnDay(utc(2026, 3, 15, 12), 12, 0, 0);
        // Noon UTC on these dates is 08:00 in New York, 13:00 in Berlin and 23:00 on Lord Howe, so
        // the date passed in lies on the same local day in each zone.
        const auto saturday = calendar.dateOnDay(utc(2026, 3, 21, 12), 12, 0, 0);
        ASSERT_TRUE(sunday && saturday);
        // Numbering relative to the first weekday would fail here: Sunday would be 7 for de_DE and
        // 2 for ar_EG.
        EXPECT_EQ(calendar.weekday(*sunday), 1) << c.zone << " " << c.locale;
        EXPECT_EQ(calendar.weekday(*saturday), 7) << c.zone << " " << c.locale;
        EXPECT_EQ(calendar.weekday(utc(2026, 3, 18, 12)), 4) << c.zone << " " << c.locale;
    }
}

TEST(CalendarWeekday, FollowsTheZoneAroundMidnight) {
    // Sunday 2026-03-08 03:00 UTC: Saturday 22:00 in New York, Sunday 04:00 in Berlin,
    // Sunday 13:30 on Lord Howe.
    const Date moment = utc(2026, 3, 8, 3);
    EXPECT_EQ(Calendar(kNewYork, "en_US").weekday(moment), 7);
    EXPECT_EQ(Calendar(kBerlin, "en_US").weekday(moment), 1);
    EXPECT_EQ(Calendar(kLordHowe, "en_US").weekday(moment), 1);
}

// The last value of DateComponents is the weekday, 1 for Sunday. Across the change the local clock
// jumps by half an hour within one second, and the offset goes from 37800 (10.5 hours) to 39600
// (11 hours).
TEST(CalendarFields, ComponentsInTheZone) {
    const Calendar lordHowe(kLordHowe, "en_AU");
    // 2026-10-03 15:29:59 UTC is 01:59:59 +10:30 on 2026-10-04; a second later 02:30 +11:00.
    EXPECT_EQ(lordHowe.components(utc(2026, 10, 3, 15, 29, 59)),
              (DateComponents{2026, 10, 4, 1, 59, 59, 1}));
    EXPECT_EQ(lordHowe.components(utc(2026, 10, 3, 15, 30)),
              (DateComponents{2026, 10, 4, 2, 30, 0, 1}));
    EXPECT_EQ(lordHowe.secondsFromGMT(utc(2026, 10, 3, 15, 29, 59)), 37800);
    EXPECT_EQ(lordHowe.secondsFromGMT(utc(2026, 10, 3, 15, 30)), 39600);

    const Calendar newYork(kNewYork, "en_US");
    // The nine tenths of a second must be cut off: rounded up, this moment would read 03:00:00 EDT
    // instead of 01:59:59 EST.
    const Date date = utc(2026, 3, 8, 6, 59, 59.9);  // 01:59:59.9 EST
    EXPECT_EQ(newYork.year(date), 2026);
    EXPECT_EQ(newYork.month(date), 3);
    EXPECT_EQ(newYork.day(date), 8);
    EXPECT_EQ(newYork.hour(date), 1);
    EXPECT_EQ(newYork.minute(date), 59);
    EXPECT_EQ(newYork.second(date), 59);
    EXPECT_EQ(newYork.hour(utc(2026, 3, 8, 7)), 3);
    // Before 1970 the fields still round down.
    EXPECT_EQ(Calendar("UTC", "en_US").components(utc(1969, 12, 31, 23, 59, 59.5)),
              (DateComponents{1969, 12, 31, 23, 59, 59, 4}));
}

// The symbol of weekday w is at index w - 1. In de_DE the week begins on Monday, yet index 0 is
// still Sunday, so code that lays out a week has to start reading at firstWeekday() - 1 and wrap
// around.
TEST(CalendarSymbols, AreSundayFirstInTheCalendarsLanguage) {
    struct Case {
        const char* locale;
        std::array<std::string, 7> veryShort;
        std::array<std::string, 7> shortNames;
    };
    const Case cases[] = {
        {"en_US",
         {"S", "M", "T", "W", "T", "F", "S"},
         {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
        {"en_GB",
         {"S", "M", "T", "W", "T", "F", "S"},
         {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
        {"de_DE",
         {"S", "M", "D", "M", "D", "F", "S"},
         {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."}},
        {"fr_FR",
         {"D", "L", "M", "M", "J", "V", "S"},
         {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."}},
        {"C",
         {"S", "M", "T", "W", "T", "F", "S"},
         {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
    };
    for (const auto& c : cases) {
        const Calendar calendar(kBerlin, c.locale);
        EXPECT_EQ(calendar.veryShortWeekdaySymbols(), c.veryShort) << c.locale;
        EXPECT_EQ(calendar.shortWeekdaySymbols(), c.shortNames) << c.locale;
    }
}

TEST(CalendarSymbols, WideNamesAreWholeWordsSundayFirst) {
    const std::pair<const char*, std::array<std::string, 7>> cases[] = {
        {"en_US", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
        {"de_DE",
         {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"}},
    };
    for (const auto& [locale, names] : cases) {
        EXPECT_EQ(Calendar(kBerlin, locale).weekdaySymbols(), names) << locale;
    }
}

struct WeekCase {
    const char* zone;
    const char* locale;
    const char* what;
    Date date;
    Date start;
    // Exclusive: this is the first moment of the following week, and so also the start of the next
    // interval.
    Date end;
};

// The expected start is the latest first weekday of the locale on or before the date. Wednesday 11
// March is weekday 4, so it lies three days after Sunday for en_US, two after Monday for en_GB,
// and (4 - 7 + 7) % 7 = 4 after Saturday for ar_EG. Both ends are local midnights, so the en_US
// week here lasts 167 hours, not 168.
TEST(CalendarWeekInterval, StartsOnTheLocalesFirstWeekday) {
    const WeekCase cases[] = {
        // Wednesday 2026-03-11 noon in New York; the week holds the spring-forward change.
        {kNewYork, "en_US", "Sunday to Sunday", utc(2026, 3, 11, 16), utc(2026, 3, 8, 5),
         utc(2026, 3, 15, 4)},
        {kNewYork, "de_DE", "Monday to Monday", utc(2026, 3, 11, 16), utc(2026, 3, 9, 4),
         utc(2026, 3, 16, 4)},
        {kNewYork, "en_GB", "Monday to Monday", utc(2026, 3, 11, 16), utc(2026, 3, 9, 4),
         utc(2026, 3, 16, 4)},
        {kNewYork, "ar_EG", "Saturday to Saturday", utc(2026, 3, 11, 16), utc(2026, 3, 7, 5),
         utc(2026, 3, 14, 4)},
        {kNewYork, "en_US", "the first moment of the week", utc(2026, 3, 8, 5), utc(2026, 3, 8, 5),
         utc(2026, 3, 15, 4)},
        {kNewYork, "en_US", "the last second of the week", utc(2026, 3, 15, 3, 59, 59),
         utc(2026, 3, 8, 5), utc(2026, 3, 15, 4)},
        {kNewYork, "en_US", "Saturday night belongs to the week before", utc(2026, 3, 8, 4, 59),
         utc(2026, 3, 1, 5), utc(2026, 3, 8, 5)},
        // Sunday 2026-03-29 noon in Berlin (spring-forward day) ends a Monday week.
        {kBerlin, "de_DE", "Sunday ends the Monday week", utc(2026, 3, 29, 10),
         utc(2026, 3, 22, 23), utc(2026, 3, 29, 22)},
        {kBerlin, "en_US", "Sunday starts the Sunday week", utc(2026, 3, 29, 10),
         utc(2026, 3, 28, 23), utc(2026, 4, 4, 22)},
        // Sunday 2026-10-04 on Lord Howe (spring-forward day, half an hour).
        {kLordHowe, "en_US", "Sunday week with the half-hour change", utc(2026, 10, 4, 1),
         utc(2026, 10, 3, 13, 30), utc(2026, 10, 10, 13)},
        {kLordHowe, "en_GB", "Monday week with the half-hour change", utc(2026, 10, 4, 1),
         utc(2026, 9, 27, 13, 30), utc(2026, 10, 4, 13)},
    };
    for (const auto& c : cases) {
        const Calendar calendar(c.zone, c.locale);
        const auto week = calendar.weekInterval(c.date);
        ASSERT_TRUE(week) << c.what;
        EXPECT_EQ(text(week->start), text(c.start)) << c.zone << " " << c.locale << ": " << c.what;
        EXPECT_EQ(text(week->end), text(c.end)) << c.zone << " " << c.locale << ": " << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// The day key

struct DayKeyCase {
    const char* zone;
    Date date;
    const char* key;
};

// A moment belongs to the local day it lies in, without rounding up: 23:59:59.999 in New York
// keeps the key of 7 March. Half a second before 1970 is 1969-12-31, although cutting -0.5 towards
// zero would give 1970-01-01.
TEST(CalendarDayKey, IsTheLocalDateAcrossMidnight) {
    const DayKeyCase cases[] = {
        {kNewYork, utc(2026, 3, 8, 4, 59, 59), "2026-03-07"},
        {kNewYork, utc(2026, 3, 8, 4, 59, 59.999), "2026-03-07"},
        {kNewYork, utc(2026, 3, 8, 5), "2026-03-08"},
        {kNewYork, utc(2026, 3, 9, 3, 59, 59), "2026-03-08"},  // 23:59:59 EDT
        {kNewYork, utc(2026, 3, 9, 4), "2026-03-09"},
        {kNewYork, utc(2027, 1, 1, 4, 59, 59), "2026-12-31"},
        {kNewYork, utc(2027, 1, 1, 5), "2027-01-01"},
        {kBerlin, utc(2026, 3, 28, 22, 59, 59), "2026-03-28"},
        {kBerlin, utc(2026, 3, 28, 23), "2026-03-29"},
        {kBerlin, utc(2026, 10, 25, 22, 59, 59), "2026-10-25"},  // 23:59:59 CET
        {kBerlin, utc(2026, 10, 25, 23), "2026-10-26"},
        {kLordHowe, utc(2026, 10, 3, 13, 29, 59), "2026-10-03"},
        {kLordHowe, utc(2026, 10, 3, 13, 30), "2026-10-04"},
        {kLordHowe, utc(2026, 10, 4, 12, 59, 59), "2026-10-04"},  // 23:59:59 +11:00
        {kLordHowe, utc(2026, 10, 4, 13), "2026-10-05"},
        {"UTC", utc(2024, 2, 29, 12), "2024-02-29"},
        {"UTC", utc(1969, 12, 31, 23, 59, 59.5), "1969-12-31"},
        {"UTC", utc(999, 5, 1), "0999-05-01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Calendar(c.zone, "de_DE").dayKey(c.date), c.key) << c.zone << " " << text(c.date);
    }
}

TEST(CalendarDayKey, FreeFunctionUsesTheSystemZone) {
    Environment environment;
    Environment::set("TZ", kNewYork);
    EXPECT_EQ(dayKey(utc(2026, 3, 8, 4, 59, 59)), "2026-03-07");
    Environment::set("TZ", kBerlin);
    EXPECT_EQ(dayKey(utc(2026, 3, 8, 4, 59, 59)), "2026-03-08");
    Environment::set("TZ", kLordHowe);
    EXPECT_EQ(dayKey(utc(2026, 3, 7, 13, 30)), "2026-03-08");  // 00:30 +11:00
}

// ---------------------------------------------------------------------------------------------
// Against the C library: every quarter hour of 2026 in each zone (glibc reads the system's
// zoneinfo, ICU its own data), and the rules the calendar's operations must keep.

TEST(CalendarAgainstTheCLibrary, FieldsAndDayKeysAgreeForAYear) {
    Environment environment;
    for (const char* zone : {kNewYork, kBerlin, kLordHowe}) {
        Environment::set("TZ", zone);
        // localtime_r need not look at TZ again by itself, so without this call the reference
        // could still be in the previous zone.
        tzset();
        const Calendar calendar(zone, "en_US");
        int mismatches = 0;
        for (double t = secondsSince1970(utc(2026, 1, 1)); t < secondsSince1970(utc(2027, 1, 1));
             t += 900) {
            const auto seconds = static_cast<std::time_t>(t);
            std::tm local{};
            localtime_r(&seconds, &local);
            char key[16];
            std::strftime(key, sizeof key, "%Y-%m-%d", &local);
            const Date date = dateFromSecondsSince1970(t);
            const DateComponents fields = calendar.components(date);
            // The C library counts years from 1900, months from 0 and weekdays from 0 for Sunday;
            // the added constants bring them to the calendar's numbering.
            const bool same =
                fields == DateComponents{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                         local.tm_hour,        local.tm_min,     local.tm_sec,
                                         local.tm_wday + 1} &&
                calendar.dayKey(date) == key && calendar.secondsFromGMT(date) == local.tm_gmtoff;
            // Each mismatch is counted but only the first three per zone are printed, so one wrong
            // offset does not flood the log.
            if (!same && ++mismatches <= 3) ADD_FAILURE() << zone << " at " << text(date);
        }
        EXPECT_EQ(mismatches, 0) << zone;
    }
}

// The day steps rely on zones that change their clocks after midnight. In Santiago, where a day
// can start at 01:00, adding one day to that start would keep 01:00 and miss the start of the next
// day.
TEST(CalendarInvariants, StartOfDayAndDaysHoldEveryHourOfAYear) {
    for (const char* zone : {kNewYork, kBerlin, kLordHowe}) {
        const Calendar calendar(zone, "en_US");
        // The extra 17 seconds shift the sampled minute and second at each step, so the roughly
        // 8700 moments per zone are not all on the hour.
        for (double t = secondsSince1970(utc(2026, 1, 1)); t < secondsSince1970(utc(2027, 1, 1));
             t += 3600 + 17) {
            const Date date = dateFromSecondsSince1970(t);
            const auto start = calendar.startOfDay(date);
            ASSERT_TRUE(start) << zone << " " << text(date);
            ASSERT_LE(*start, date);
            ASSERT_EQ(calendar.dayKey(*start), calendar.dayKey(date)) << zone << " " << text(date);
            // Together with the equal key above, this puts the start within a second of the day's
            // first moment; a start that came too late could pass the earlier checks.
            ASSERT_NE(calendar.dayKey(*start - Seconds{1}), calendar.dayKey(date)) << zone;
            const auto next = calendar.addingDays(1, *start);
            ASSERT_TRUE(next);
            ASSERT_EQ(calendar.startOfDay(*next), next) << zone << " " << text(date);
            ASSERT_NE(calendar.dayKey(*next), calendar.dayKey(date));
            ASSERT_TRUE(calendar.isSameDay(*next - Seconds{1}, date)) << zone << " " << text(date);
            const auto week = calendar.weekInterval(date);
            ASSERT_TRUE(week);
            ASSERT_LE(week->start, date);
            ASSERT_LT(date, week->end);
            ASSERT_EQ(calendar.weekday(week->start), calendar.firstWeekday());
            // A week with a clock change can differ from 604800 seconds by an hour: the New York
            // week from 8 March has 601200.
            ASSERT_NEAR(week->duration().count(), 7 * 86400.0, 3600.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The system calendar

TEST(CalendarSystem, HonoursTZAtEachCall) {
    Environment environment;
    Environment::set("TZ", kNewYork);
    EXPECT_EQ(Calendar::system().timeZoneId(), kNewYork);
    EXPECT_EQ(Calendar::system().hour(utc(2026, 7, 1, 12)), 8);
    Environment::set("TZ", kLordHowe);
    EXPECT_EQ(Calendar::system().timeZoneId(), kLordHowe);
    EXPECT_EQ(Calendar::system().hour(utc(2026, 7, 1, 12)), 22);  // 22:30 +10:30
    // Other spellings of a zone must come out as the plain id: the leading colon goes, and so do
    // the zoneinfo folder and its right/ subfolder when TZ holds a path.
    Environment::set("TZ", ":Europe/Berlin");
    EXPECT_EQ(Calendar::system().timeZoneId(), kBerlin);
    Environment::set("TZ", "/usr/share/zoneinfo/Australia/Lord_Howe");
    EXPECT_EQ(Calendar::system().timeZoneId(), kLordHowe);
    Environment::set("TZ", ":/usr/share/zoneinfo/right/America/New_York");
    EXPECT_EQ(Calendar::system().timeZoneId(), kNewYork);
    // An empty or unknown TZ gives an offset of 0 here, while the constructor throws
    // UnknownTimeZone for an empty or unknown name.
    Environment::set("TZ", "");
    EXPECT_EQ(Calendar::system().secondsFromGMT(utc(2026, 7, 1)), 0);
    Environment::set("TZ", "No/Such_Zone");
    EXPECT_EQ(Calendar::system().secondsFromGMT(utc(2026, 7, 1)), 0);
}

TEST(CalendarSystem, ReadsAZoneFileThatTZNamesAndNothingElse) {
    Environment environment;
    const std::string folder = ::testing::TempDir() + "calendar-zones-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // The copy lies outside the zoneinfo folder and its name is no zone id, so the right offset
    // has to come from the file's contents.
    std::filesystem::copy_file("/usr/share/zoneinfo/Australia/Lord_Howe", folder + "/lord-howe",
                               std::filesystem::copy_options::overwrite_existing);
    // Opening a pipe for reading normally blocks until someone opens it for writing, so a plain
    // open would hang here.
    const std::string fifo = folder + "/fifo";
    ::mkfifo(fifo.c_str(), 0600);
    Environment::set("TZ", (folder + "/lord-howe").c_str());
    EXPECT_EQ(Calendar::system().secondsFromGMT(utc(2026, 7, 1)), 10 * 3600 + 1800);
    // Neither a device without end, a pipe nobody writes to, nor a folder hangs or counts.
    for (const std::string& path : {std::string("/dev/zero"), fifo, folder}) {
        Environment::set("TZ", path.c_str());
        // An offset of 0 shows that the path was not taken as a zone. EXPECT does not return, so a
        // mismatch still reaches the removal below.
        EXPECT_EQ(Calendar::system().secondsFromGMT(utc(2026, 7, 1)), 0) << path;
    }
    std::filesystem::remove_all(folder);
}

TEST(CalendarSystem, WithoutTZReadsTheSystemZone) {
    Environment environment;
    Environment::unset("TZ");
    tzset();
    const Calendar calendar = Calendar::system();
    // Whatever the machine's zone, it agrees with the C library's reading of it.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(calendar.secondsFromGMT(dateFromSecondsSince1970(static_cast<double>(now))),
              local.tm_gmtoff)
        << calendar.timeZoneId();
}

// POSIX offsets count westwards, opposite to secondsFromGMT: JST-9 is nine hours ahead of UTC and
// must give 32400. The C library parses the same string and serves as the reference.
TEST(CalendarSystem, ReadsPosixRulesInTZ) {
    Environment environment;
    // The rules use all three ways to write a change day: M3.5.0 is the last Sunday of March, J270
    // the 270th day with 29 February never counted, and a bare 59 counts from zero, so it is 1
    // March in 2026. Others have names in angle brackets, a second offset below the first
    // (IST-1GMT0), a negative change time, or hour 25, which falls on the next day.
    for (const char* rule :
         {"CET-1CEST,M3.5.0,M10.5.0/3", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
          "AEST-10AEDT,M10.1.0,M4.1.0/3", "JST-9", "UTC0", "NZST-12NZDT,J270,J100",
          "IST-1GMT0,M10.5.0,M3.5.0/1", "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "XXX3YYY,59/2,300/25"}) {
        Environment::set("TZ", rule);
        tzset();
        const Calendar calendar = Calendar::system();
        EXPECT_EQ(calendar.timeZoneId(), rule);
        int mismatches = 0;
        for (double t = secondsSince1970(utc(2026, 1, 1)); t < secondsSince1970(utc(2027, 1, 1));
             t += 1800) {
            const auto seconds = static_cast<std::time_t>(t);
            std::tm local{};
            localtime_r(&seconds, &local);
            if (calendar.secondsFromGMT(dateFromSecondsSince1970(t)) != local.tm_gmtoff) {
                ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << rule;
    }
}

TEST(CalendarSystem, TakesTheUSRuleForAPosixZoneWithoutRule) {
    // glibc takes the transitions of its "posixrules" file here, in its own way; the calendar
    // takes POSIX's example rule M3.2.0,M11.1.0 at 02:00 wall time.
    Environment environment;
    Environment::set("TZ", "ABC5DEF");
    const Calendar calendar = Calendar::system();
    // The second Sunday of March is the 8th, and 02:00 at five hours behind UTC is 07:00 UTC, so
    // the offset changes between these two seconds.
    EXPECT_EQ(calendar.secondsFromGMT(utc(2026, 3, 8, 6, 59, 59)), -18000);
    EXPECT_EQ(calendar.secondsFromGMT(utc(2026, 3, 8, 7)), -14400);
    // The end is read on the summer clock: 02:00 on 1 November at four hours behind is 06:00 UTC.
    EXPECT_EQ(calendar.secondsFromGMT(utc(2026, 11, 1, 5, 59, 59)), -14400);
    EXPECT_EQ(calendar.secondsFromGMT(utc(2026, 11, 1, 6)), -18000);
}

// The variables are added from the weakest to the strongest and none is cleared in between, so
// each new result shows that the later one overrides those already set.
TEST(CalendarSystem, ReadsTheLocaleFromLC_ALLThenLC_TIMEThenLANG) {
    Environment environment;
    Environment::set("TZ", kBerlin);
    Environment::clearLocale();
    EXPECT_EQ(Calendar::system().localeId(), "en_US_POSIX");
    EXPECT_EQ(Calendar::system().firstWeekday(), 1);
    Environment::set("LANG", "en_GB.UTF-8");
    EXPECT_EQ(Calendar::system().localeId(), "en_GB");
    EXPECT_EQ(Calendar::system().firstWeekday(), 2);
    Environment::set("LC_TIME", "de_DE.UTF-8@euro");
    EXPECT_EQ(Calendar::system().localeId(), "de_DE");
    EXPECT_EQ(Calendar::system().veryShortWeekdaySymbols()[2], "D");
    Environment::set("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(Calendar::system().localeId(), "en_US");
    EXPECT_EQ(Calendar::system().firstWeekday(), 1);
    Environment::set("LC_ALL", "C.UTF-8");
    EXPECT_EQ(Calendar::system().localeId(), "en_US_POSIX");
    Environment::set("LC_ALL", "");  // empty counts as unset
    // LC_TIME still holds its German value from above, so the lookup has moved on to the next
    // variable.
    EXPECT_EQ(Calendar::system().localeId(), "de_DE");
}

// The wall-clock arithmetic is ICU's, moment for moment, over years where ICU's zone data and
// the system's agree.
TEST(CalendarAgainstICU, ArithmeticAgreesOverSixteenYears) {
    // Two calendars per zone are needed because ICU sets the treatment of skipped times per
    // calendar object, and dateOnDay and addingDays treat them differently.
    struct ICUCalendars {
        std::unique_ptr<icu::Calendar> resolving;  // a skipped time: the next valid one
        std::unique_ptr<icu::Calendar> adding;     // ICU's defaults
    };
    const auto icuCalendars = [](const char* zone) {
        UErrorCode status = U_ZERO_ERROR;
        // The caller owns what createTimeZone returns. The calendars below copy the zone, so it
        // can be freed when this lambda returns.
        std::unique_ptr<icu::TimeZone> timeZone(icu::TimeZone::createTimeZone(zone));
        ICUCalendars out;
        for (auto* calendar : {&out.resolving, &out.adding}) {
            *calendar = std::make_unique<icu::GregorianCalendar>(*timeZone, "en_US", status);
        }
        // These two options match dateOnDay: a skipped time goes to the end of the gap, a repeated
        // one to its first occurrence. With the defaults a skipped 02:30 would become 03:30.
        out.resolving->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        out.resolving->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        return out;
    };
    const auto icuDate = [](icu::Calendar& calendar) {
        UErrorCode status = U_ZERO_ERROR;
        return dateFromSecondsSince1970(calendar.getTime(status) / 1000);
    };
    // Pacific/Apia left out the whole of 30 December 2011, so the years tested include a gap of a
    // full day.
    for (const char* zone : {kNewYork, kBerlin, kLordHowe, "Pacific/Apia", "Europe/Dublin"}) {
        const Calendar calendar(zone, "en_US");
        auto icu = icuCalendars(zone);
        int mismatches = 0;
        const auto expectSame = [&](std::optional<Date> ours, Date theirs, const char* what,
                                    double at) {
            // The comparison is exact, fractions included, and an empty result counts as a
            // mismatch. The counter belongs to the zone being tested.
            if ((!ours || *ours != theirs) && ++mismatches <= 3) {
                ADD_FAILURE() << zone << " " << what << " from "
                              << text(dateFromSecondsSince1970(at)) << ": " << text(ours)
                              << " vs ICU " << text(theirs);
            }
        };
        // The step of 25980.25 seconds moves through the hours of the day and brings in quarter
        // seconds, which a double holds exactly. It gives about 19400 moments per zone.
        for (double t = secondsSince1970(utc(2005, 1, 1)); t < secondsSince1970(utc(2021, 1, 1));
             t += 7 * 3600 + 13 * 60 + 0.25) {
            const Date date = dateFromSecondsSince1970(t);
            UErrorCode status = U_ZERO_ERROR;
            for (const auto& [hour, minute] : {std::pair{0, 0}, std::pair{2, 30}}) {
                icu.resolving->setTime(t * 1000, status);
                icu.resolving->set(UCAL_HOUR_OF_DAY, hour);
                icu.resolving->set(UCAL_MINUTE, minute);
                icu.resolving->set(UCAL_SECOND, 0);
                // t can carry a fraction, and its 250, 500 or 750 milliseconds would otherwise
                // stay in ICU's result.
                icu.resolving->set(UCAL_MILLISECOND, 0);
                expectSame(calendar.dateOnDay(date, hour, minute), icuDate(*icu.resolving),
                           "time on the day", t);
            }
            for (const int days : {1, -1, 7, -7, 31}) {
                // Without this reset each add would build on the one before: after 1, the step of
                // -1 would only lead back to the start.
                icu.adding->setTime(t * 1000, status);
                icu.adding->add(UCAL_DATE, days, status);
                expectSame(calendar.addingDays(days, date), icuDate(*icu.adding), "adding days", t);
            }
            // ICU calls do nothing once the status holds an error and leave it there, so one check
            // covers the earlier calls that share it.
            ASSERT_TRUE(U_SUCCESS(status));
        }
        EXPECT_EQ(mismatches, 0) << zone;
    }
}

// The first weekday is the one ICU gives, for every locale it has and every region.
TEST(CalendarFirstWeekday, IsICUsForEveryLocaleAndRegion) {
    const auto icuFirstWeekday = [](const std::string& id) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::GregorianCalendar calendar(icu::Locale(id.c_str()), status);
        return static_cast<int>(calendar.getFirstDayOfWeek(status));
    };
    std::vector<std::string> ids;
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i)
        ids.emplace_back(locales[i].getName());
    // The list ends with a null pointer. Pairing each region with English also covers regions for
    // which ICU lists no locale of their own.
    for (const char* const* region = icu::Locale::getISOCountries(); *region != nullptr; ++region) {
        ids.push_back(std::string("en_") + *region);
    }
    // Guards against an empty or very short list, with which the loop below would pass without
    // checking much.
    ASSERT_GT(ids.size(), 500U);
    for (const auto& id : ids) {
        EXPECT_EQ(Calendar("UTC", id).firstWeekday(), icuFirstWeekday(id)) << id;
    }
}

TEST(CalendarLocale, IsNamedAsICUNamesIt) {
    for (const char* id : {"de-de", "EN_gb", "zh-hant-tw", "sr_latn_RS", "es-419", "en_US_POSIX",
                           "pt_BR.UTF-8", "uz_Arab@calendar=islamic"}) {
        std::string expected = id;
        // Cuts at the first dot or @, so pt_BR.UTF-8 becomes pt_BR. With neither present,
        // find_first_of returns npos and substr keeps the whole id. ICU then settles case and
        // separators: de-de becomes de_DE.
        expected = expected.substr(0, expected.find_first_of(".@"));
        EXPECT_EQ(Calendar("UTC", id).localeId(), icu::Locale(expected.c_str()).getName()) << id;
    }
}

// ---------------------------------------------------------------------------------------------
// The value

TEST(CalendarValue, CopiesCompareAndRejectUnknownZones) {
    const Calendar berlin(kBerlin, "de_DE");
    const Calendar copy = berlin;
    EXPECT_EQ(copy, berlin);
    EXPECT_EQ(copy.timeZoneId(), kBerlin);
    EXPECT_EQ(copy.localeId(), "de_DE");
    // Equality works on the locale as ICU names it, so de-DE and de_DE match, while a different
    // zone or locale does not.
    EXPECT_EQ(Calendar(kBerlin, "de-DE"), berlin);
    EXPECT_NE(Calendar(kBerlin, "en_GB"), berlin);
    EXPECT_NE(Calendar(kNewYork, "de_DE"), berlin);
    EXPECT_THROW(Calendar("Mars/Olympus_Mons", "en_US"), Calendar::UnknownTimeZone);
    EXPECT_THROW(Calendar("", "en_US"), Calendar::UnknownTimeZone);
}

TEST(CalendarValue, RefusesArithmeticOnDatesItCannotForm) {
    const Calendar calendar(kBerlin, "de_DE");
    const Date nan = dateFromSecondsSince1970(std::numeric_limits<double>::quiet_NaN());
    // Neither NaN nor a value this large fits an integer type, and converting them is undefined
    // behaviour. The calendar has to refuse them first, by returning an empty optional.
    const Date far = dateFromSecondsSince1970(1e300);
    EXPECT_FALSE(calendar.startOfDay(nan));
    EXPECT_FALSE(calendar.addingDays(1, far));
    EXPECT_FALSE(calendar.dateOnDay(far, 9, 0, 0));
    EXPECT_FALSE(calendar.weekInterval(nan));
}

TEST(CalendarValue, CopiesWorkOnManyThreadsAtOnce) {
    const Calendar calendar(kLordHowe, "en_US");
    std::vector<std::thread> threads;
    // One counter per thread, created before the threads start: each thread writes its own element
    // and the vector is not resized, so no lock is needed.
    std::vector<int> failures(4, 0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([calendar, &failures, i] {
            for (int k = 0; k < 2000; ++k) {
                const auto day = calendar.addingDays(k % 400, utc(2026, 1, 1, 1));
                const auto start = day ? calendar.startOfDay(*day) : std::nullopt;
                // Hour 0 is right for each day here because Lord Howe changes its clocks at 02:00.
                // The empty case is tested first, so neither optional is dereferenced without a
                // value.
                if (!start || calendar.hour(*start) != 0 ||
                    calendar.dayKey(*start) != calendar.dayKey(*day)) {
                    ++failures[static_cast<size_t>(i)];
                }
                (void)Calendar::system();
            }
        });
    }
    // The counters may be read only after the threads have ended, and destroying a thread that was
    // not joined would terminate the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tovo
