/*
 * Pins down the Preferences value: its defaults and equality, how it is normalised, when its
 * weekly window covers a moment, and how it is written to and read from JSON. Times are minutes
 * after local midnight and days run from 0 for Sunday to 6 for Saturday. Most tests walk a table
 * of cases and print the failing one's label or value. The rules of clamped() return in the
 * decoding tests, because stored values come back normalised, while values of the wrong type are
 * refused as a whole.
 */
#include "core/model/Preferences.h"

#include <chrono>
#include <climits>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/model/PreferencesCoding.h"

namespace tovo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Builds a moment from UTC fields by counting whole days since 1970 and adding the time of day in
// seconds. Seconds are a double so that a case can sit just before a minute boundary, such as
// 59.999.
Date utc(int y, int m, int d, int h = 0, int mi = 0, double s = 0) {
    using namespace std::chrono;
    const sys_days day = year{y} / month{static_cast<unsigned>(m)} / d;
    return dateFromSecondsSince1970(static_cast<double>(day.time_since_epoch().count()) * 86400.0 +
                                    h * 3600.0 + mi * 60.0 + s);
}

// Stores the fields as given, without clamping, so tests can build values that are out of range on
// purpose.
Preferences make(bool enabled, std::set<int> days, int start, int end, bool pause = true) {
    Preferences prefs;
    prefs.scheduleEnabled = enabled;
    prefs.days = std::move(days);
    prefs.startMinutes = start;
    prefs.endMinutes = end;
    prefs.pauseOnLowBattery = pause;
    return prefs;
}

// Text for failure messages, for example "on [0 6 ] 600-660 no-pause".
std::string describe(const Preferences& p) {
    std::string days;
    for (int day : p.days)
        days += std::to_string(day) + " ";
    return std::string(p.scheduleEnabled ? "on" : "off") + " [" + days + "] " +
           std::to_string(p.startMinutes) + "-" + std::to_string(p.endMinutes) +
           (p.pauseOnLowBattery ? " pause" : " no-pause");
}

TEST(Preferences, DefaultsAreTheParts) {
    const Preferences prefs;
    EXPECT_FALSE(prefs.scheduleEnabled);
    EXPECT_EQ(prefs.days, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(prefs.startMinutes, 540);
    EXPECT_EQ(prefs.endMinutes, 1020);
    EXPECT_TRUE(prefs.pauseOnLowBattery);
    EXPECT_EQ(Preferences::step, 30);
    EXPECT_EQ(Preferences::minutesPerDay, 1440);
}

TEST(Preferences, EqualityComparesEveryFieldAndTheDaysAsSets) {
    const Preferences base;
    // The days are listed backwards here and still match, as a set has no insertion order. Each
    // line below then changes a single field.
    EXPECT_EQ(base, make(false, {5, 4, 3, 2, 1}, 540, 1020, true));
    EXPECT_NE(base, make(true, {1, 2, 3, 4, 5}, 540, 1020, true));
    EXPECT_NE(base, make(false, {1, 2, 3, 4}, 540, 1020, true));
    EXPECT_NE(base, make(false, {1, 2, 3, 4, 5}, 510, 1020, true));
    EXPECT_NE(base, make(false, {1, 2, 3, 4, 5}, 540, 1050, true));
    EXPECT_NE(base, make(false, {1, 2, 3, 4, 5}, 540, 1020, false));
}

// ---------------------------------------------------------------------------------------------
// clamped()

TEST(PreferencesClamped, MovesValuesIntoRange) {
    struct Case {
        std::set<int> days;
        int start, end;
        std::set<int> expectedDays;
        int expectedStart, expectedEnd;
    };
    const Case cases[] = {
        {{1, 2}, -30, 20, {1, 2}, 0, 30},
        {{1, 2}, 1440, 1440, {1, 2}, 1410, 1440},
        {{1, 2}, 600, 610, {1, 2}, 600, 630},
        {{-1, 0, 6, 7}, 540, 1020, {0, 6}, 540, 1020},
        {{}, 540, 1020, {}, 540, 1020},
        {{0, 1, 2, 3, 4, 5, 6}, 0, 1440, {0, 1, 2, 3, 4, 5, 6}, 0, 1440},
        {{3}, 1410, 2000, {3}, 1410, 1440},
        {{3}, 100, 50, {3}, 100, 130},
        {{3}, 1411, 1000, {3}, 1410, 1440},
        {{3}, 545, 1019, {3}, 545, 1019},  // off the grid stays off the grid
        {{3}, 600, 630, {3}, 600, 630},
        {{3}, INT_MIN, INT_MIN, {3}, 0, 30},
        {{3}, INT_MAX, INT_MAX, {3}, 1410, 1440},
        {{INT_MIN, INT_MAX, 4}, 0, INT_MAX, {4}, 0, 1440},
    };
    for (const auto& c : cases) {
        // The two flags always get opposite values, so a clamped() that swapped them or reset one
        // to its default would fail.
        for (bool flags : {false, true}) {
            const Preferences input = make(flags, c.days, c.start, c.end, !flags);
            const Preferences expected =
                make(flags, c.expectedDays, c.expectedStart, c.expectedEnd, !flags);
            EXPECT_EQ(input.clamped(), expected) << describe(input);
        }
    }
}

TEST(PreferencesClamped, KeepsTheInvariantsAndIsIdempotent) {
    // Steps of 7 and 11 reach values on and off the 30-minute grid, below 0 and above 1440, with
    // the end before and after the start. ASSERT stops at the first bad pair, which keeps a broken
    // rule from reporting thousands of failures.
    for (int start = -100; start <= 1600; start += 7) {
        for (int end = -100; end <= 1600; end += 11) {
            const Preferences once = make(true, {-1, 3, 9}, start, end).clamped();
            ASSERT_GE(once.startMinutes, 0);
            ASSERT_LE(once.startMinutes, 1410);
            // The window stays at least one step long, so a normalised value can't be empty or
            // reversed.
            ASSERT_LE(once.startMinutes + 30, once.endMinutes);
            ASSERT_LE(once.endMinutes, 1440);
            ASSERT_EQ(once.days, std::set<int>{3});
            // Clamping again must change nothing, or a value would drift each time it is stored
            // and loaded.
            ASSERT_EQ(once.clamped(), once);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// covers()

struct CoversCase {
    const char* what;
    Preferences prefs;
    Date date;
    bool covered;
};

// The moment is turned into a local weekday and minute, and the minute must satisfy start <=
// minute < end. Seconds are cut off, not rounded: 16:59:59.999 is still minute 1019 and covered,
// while 17:00 is minute 1020 and not.
TEST(PreferencesCovers, TheWindowOnTheChosenDays) {
    const Calendar newYork("America/New_York", "en_US");
    // Takes the default days and times, Monday to Friday from 09:00 to 17:00, so the cases that
    // use it also check those defaults.
    Preferences on;
    on.scheduleEnabled = true;
    // Wednesday 2026-03-11 in New York (EDT, UTC-4); Saturday 2026-03-14; Sunday 2026-03-15.
    const CoversCase cases[] = {
        {"defaults are off", Preferences(), utc(2026, 3, 11, 13), false},
        {"Wednesday 09:00", on, utc(2026, 3, 11, 13), true},
        {"08:59", on, utc(2026, 3, 11, 12, 59), false},
        {"08:59:59", on, utc(2026, 3, 11, 12, 59, 59), false},
        {"09:00", on, utc(2026, 3, 11, 13), true},
        {"16:59", on, utc(2026, 3, 11, 20, 59), true},
        {"16:59:59 counts as minute 1019", on, utc(2026, 3, 11, 20, 59, 59), true},
        {"16:59:59.999", on, utc(2026, 3, 11, 20, 59, 59.999), true},
        {"17:00 exactly (end exclusive)", on, utc(2026, 3, 11, 21), false},
        {"Saturday is not a default day", on, utc(2026, 3, 14, 14), false},
        {"Sunday is not a default day", on, utc(2026, 3, 15, 14), false},
        {"Saturday when chosen", make(true, {6}, 540, 1020), utc(2026, 3, 14, 14), true},
        {"Sunday when chosen", make(true, {0}, 540, 1020), utc(2026, 3, 15, 14), true},
        {"no days", make(true, {}, 0, 1440), utc(2026, 3, 11, 14), false},
        {"whole day, midnight", make(true, {3}, 0, 1440), utc(2026, 3, 11, 4), true},
        {"whole day, last second", make(true, {3}, 0, 1440), utc(2026, 3, 12, 3, 59, 59), true},
        {"whole day, next midnight is Thursday", make(true, {3}, 0, 1440), utc(2026, 3, 12, 4),
         false},
        {"disabled whole week", make(false, {0, 1, 2, 3, 4, 5, 6}, 0, 1440), utc(2026, 3, 11, 14),
         false},
        // Sunday 2026-03-08: 02:00 EST -> 03:00 EDT. Window 02:00-03:30 on Sundays.
        {"spring-forward: 01:59 EST", make(true, {0}, 120, 210), utc(2026, 3, 8, 6, 59), false},
        {"spring-forward: 03:00 EDT", make(true, {0}, 120, 210), utc(2026, 3, 8, 7), true},
        {"spring-forward: 03:30 EDT", make(true, {0}, 120, 210), utc(2026, 3, 8, 7, 30), false},
        // Sunday 2026-11-01: 01:00-02:00 twice. Window 01:00-02:00: both passes covered.
        {"fall-back: first 01:30", make(true, {0}, 60, 120), utc(2026, 11, 1, 5, 30), true},
        {"fall-back: second 01:30", make(true, {0}, 60, 120), utc(2026, 11, 1, 6, 30), true},
        {"fall-back: 02:00 EST", make(true, {0}, 60, 120), utc(2026, 11, 1, 7), false},
    };
    // Around clock changes the wall clock decides, not elapsed time. The spring window from 02:00
    // to 03:30 lasts just 30 real minutes, because 02:00 to 03:00 is skipped, and the autumn
    // window from 01:00 to 02:00 lasts two hours.
    for (const auto& c : cases) {
        EXPECT_EQ(c.prefs.covers(c.date, newYork), c.covered) << c.what;
    }
}

TEST(PreferencesCovers, UsesTheGivenCalendarsZone) {
    Preferences prefs = make(true, {1, 2, 3, 4, 5}, 540, 1020);
    // Wednesday 2026-03-11 14:00 UTC: 10:00 in New York, 15:00 in Berlin, 01:00 Thursday on
    // Lord Howe.
    const Date moment = utc(2026, 3, 11, 14);
    EXPECT_TRUE(prefs.covers(moment, Calendar("America/New_York", "en_US")));
    EXPECT_TRUE(prefs.covers(moment, Calendar("Europe/Berlin", "de_DE")));
    // Thursday is among the chosen days, so it is the hour that rules this out: 01:00 is minute
    // 60, before the start at 540.
    EXPECT_FALSE(prefs.covers(moment, Calendar("Australia/Lord_Howe", "en_AU")));
    // 20:30 UTC: 16:30 in New York, 21:30 in Berlin.
    EXPECT_TRUE(prefs.covers(utc(2026, 3, 11, 20, 30), Calendar("America/New_York", "en_US")));
    EXPECT_FALSE(prefs.covers(utc(2026, 3, 11, 20, 30), Calendar("Europe/Berlin", "de_DE")));
    // Friday 23:30 on Lord Howe (+11:00) is 12:30 UTC: window 23:00-24:00 on Fridays.
    prefs = make(true, {5}, 1380, 1440);
    // 23:30 is minute 1410, inside 1380 to 1440. An end of 1440 lets the window run up to
    // midnight.
    EXPECT_TRUE(prefs.covers(utc(2026, 3, 13, 12, 30), Calendar("Australia/Lord_Howe", "en_AU")));
    // Half an hour later it is 00:00 on Saturday there, so both the day and the minute have
    // changed and the window is over.
    EXPECT_FALSE(prefs.covers(utc(2026, 3, 13, 13), Calendar("Australia/Lord_Howe", "en_AU")));
}

// ---------------------------------------------------------------------------------------------
// dayLetters, dayIndex, clock

TEST(PreferencesDays, LettersAreTheCalendarsVeryShortSymbolsSundayFirst) {
    using Letters = std::array<std::string, 7>;
    // Index 0 is Sunday even for locales whose week starts on Monday, so the letters line up with
    // the numbers in days. Letters repeat within a week, so a day has to be identified by its
    // index and not by its letter.
    EXPECT_EQ(Preferences::dayLetters(Calendar("America/New_York", "en_US")),
              (Letters{"S", "M", "T", "W", "T", "F", "S"}));
    EXPECT_EQ(Preferences::dayLetters(Calendar("Europe/Berlin", "de_DE")),
              (Letters{"S", "M", "D", "M", "D", "F", "S"}));
    EXPECT_EQ(Preferences::dayLetters(Calendar("Europe/London", "en_GB")),
              (Letters{"S", "M", "T", "W", "T", "F", "S"}));
}

TEST(PreferencesDays, IndexIsZeroOnSundayAndSixOnSaturdayWhateverTheFirstWeekday) {
    struct Case {
        const char* zone;
        const char* locale;
    };
    const Case cases[] = {{"America/New_York", "en_US"},
                          {"Europe/Berlin", "de_DE"},
                          {"Europe/London", "en_GB"},
                          {"Australia/Lord_Howe", "en_GB"},
                          {"Africa/Cairo", "ar_EG"}};
    for (const auto& c : cases) {
        const Calendar calendar(c.zone, c.locale);
        // Sixty weeks is more than a year, so the walk passes through the clock changes of each
        // zone.
        for (int week = 0; week < 60; ++week) {
            // Sunday 2026-01-04 and Saturday 2026-01-10, noon local, week after week.
            const Seconds weeks{week * 7 * 86400.0};
            // Noon UTC falls on the same calendar date in all five zones, even at +11:00, where it
            // is 23:00. Adding whole weeks of seconds keeps it at noon UTC, so dateOnDay() is
            // given the intended local day.
            const auto sunday = calendar.dateOnDay(utc(2026, 1, 4, 12) + weeks, 12, 0, 0);
            // Saturday is taken at local midnight, its very first moment, where an error of one
            // hour in the offset would give Friday and index 5.
            const auto saturday = calendar.dateOnDay(utc(2026, 1, 10, 12) + weeks, 0, 0, 0);
            // Both results may be empty, so they are checked before being dereferenced below.
            ASSERT_TRUE(sunday && saturday);
            EXPECT_EQ(Preferences::dayIndex(*sunday, calendar), 0) << c.locale << " " << week;
            EXPECT_EQ(Preferences::dayIndex(*saturday, calendar), 6) << c.locale << " " << week;
        }
    }
}

// Hours are minutes / 60 and are not wrapped at 24: 545 gives 9 and 5, hence "09:05", and 1440
// gives "24:00", which keeps an end of day apart from "00:00". Two digits are a minimum, so 6000
// gives "100:00".
TEST(PreferencesClock, WritesHoursAndMinutes) {
    struct Case {
        int minutes;
        const char* text;
    };
    const Case cases[] = {{0, "00:00"},    {5, "00:05"},    {30, "00:30"},   {59, "00:59"},
                          {60, "01:00"},   {545, "09:05"},  {540, "09:00"},  {1020, "17:00"},
                          {1410, "23:30"}, {1439, "23:59"}, {1440, "24:00"}, {6000, "100:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(Preferences::clock(c.minutes), c.text) << c.minutes;
}

// ---------------------------------------------------------------------------------------------
// The stored form

TEST(PreferencesStoredForm, WritesEveryKeyInThePartsOrder) {
    EXPECT_EQ(storedForm(Preferences()).dump(),
              R"({"scheduleEnabled":false,"days":[1,2,3,4,5],"startMinutes":540,)"
              R"("endMinutes":1020,"pauseOnLowBattery":true})");
    EXPECT_EQ(storedForm(make(true, {}, 0, 1440, false)).dump(),
              R"({"scheduleEnabled":true,"days":[],"startMinutes":0,"endMinutes":1440,)"
              R"("pauseOnLowBattery":false})");
    ordered_json store;
    // Assigning the value directly goes through the nlohmann conversion hook instead of a call to
    // storedForm(), and must give the same layout when nested.
    store["prefs"] = make(true, {6, 0}, 600, 630);
    EXPECT_EQ(store.dump(), R"({"prefs":{"scheduleEnabled":true,"days":[0,6],)"
                            R"("startMinutes":600,"endMinutes":630,"pauseOnLowBattery":true}})");
    // A plain json object sorts its keys by name, so here just the number of keys is compared.
    json plain = Preferences();
    EXPECT_EQ(plain.size(), 5U);
}

struct DecodeCase {
    const char* what;
    const char* text;
    // Empty when the whole text must be refused. Otherwise this is the value after clamping, not
    // the raw numbers in the text.
    std::optional<Preferences> expected;
};

// A key that is absent or null keeps its default, and the result is then clamped: a start of 1500
// alone becomes 1410, which lifts the default end from 1020 to 1440. Numbers must be whole and fit
// a signed 64-bit integer, so 6.6e2 is read as 660 while 540.5 is refused. Range is settled before
// narrowing to int: the day 4294967296 is dropped, whereas cutting it to 32 bits would turn it
// into 0, a Sunday. One wrong type refuses everything, including the good keys beside it.
TEST(PreferencesStoredForm, DecodesOptionalKeysAndRejectsWrongTypes) {
    const Preferences defaults;
    const DecodeCase cases[] = {
        {"empty object", "{}", defaults},
        {"start only, out of range", R"({"startMinutes":1500})",
         make(false, {1, 2, 3, 4, 5}, 1410, 1440)},
        {"every key null",
         R"({"scheduleEnabled":null,"days":null,"startMinutes":null,)"
         R"("endMinutes":null,"pauseOnLowBattery":null})",
         defaults},
        {"full value",
         R"({"scheduleEnabled":true,"days":[0,6],"startMinutes":600,)"
         R"("endMinutes":660,"pauseOnLowBattery":false})",
         make(true, {0, 6}, 600, 660, false)},
        {"keys in another order",
         R"({"pauseOnLowBattery":false,"endMinutes":660,"days":[3],)"
         R"("startMinutes":600,"scheduleEnabled":true})",
         make(true, {3}, 600, 660, false)},
        {"unknown keys ignored", R"({"future":[1,2],"scheduleEnabled":true})",
         make(true, {1, 2, 3, 4, 5}, 540, 1020)},
        {"days normalised", R"({"days":[7,-1,0,6,6]})", make(false, {0, 6}, 540, 1020)},
        {"no days", R"({"days":[]})", make(false, {}, 540, 1020)},
        {"end raised to start + 30", R"({"startMinutes":600,"endMinutes":610})",
         make(false, {1, 2, 3, 4, 5}, 600, 630)},
        {"end below zero", R"({"endMinutes":-5})", make(false, {1, 2, 3, 4, 5}, 540, 570)},
        {"start below zero", R"({"startMinutes":-30,"endMinutes":20})",
         make(false, {1, 2, 3, 4, 5}, 0, 30)},
        {"off-grid times kept", R"({"startMinutes":545,"endMinutes":1019})",
         make(false, {1, 2, 3, 4, 5}, 545, 1019)},
        {"integral float", R"({"startMinutes":600.0,"endMinutes":6.6e2})",
         make(false, {1, 2, 3, 4, 5}, 600, 660)},
        {"beyond 32 bits",
         R"({"startMinutes":-9223372036854775808,)"
         R"("endMinutes":9223372036854775807,"days":[4294967296,2]})",
         make(false, {2}, 0, 1440)},
        // Wrong types fail the whole value.
        {"flag as number", R"({"scheduleEnabled":1})", std::nullopt},
        {"flag as text", R"({"scheduleEnabled":"true"})", std::nullopt},
        {"pause as number", R"({"pauseOnLowBattery":0})", std::nullopt},
        {"days as number", R"({"days":1})", std::nullopt},
        {"days as object", R"({"days":{"1":true}})", std::nullopt},
        {"a day as text", R"({"days":[1,"2"]})", std::nullopt},
        {"a null day", R"({"days":[1,null]})", std::nullopt},
        {"a fractional day", R"({"days":[1.5]})", std::nullopt},
        {"start as text", R"({"startMinutes":"540"})", std::nullopt},
        {"start fractional", R"({"startMinutes":540.5})", std::nullopt},
        {"start as flag", R"({"startMinutes":true})", std::nullopt},
        {"end as array", R"({"endMinutes":[]})", std::nullopt},
        {"end beyond 64 bits", R"({"endMinutes":18446744073709551615})", std::nullopt},
        {"end far beyond 64 bits", R"({"endMinutes":1e30})", std::nullopt},
        {"wrong type beside good keys", R"({"scheduleEnabled":true,"startMinutes":"9:00"})",
         std::nullopt},
        {"not an object: array", "[]", std::nullopt},
        {"not an object: number", "5", std::nullopt},
        {"not an object: text", R"("prefs")", std::nullopt},
        {"not an object: null", "null", std::nullopt},
    };
    // Each text is decoded from both JSON types, since the decoder accepts either and the order of
    // keys must not matter.
    for (const auto& c : cases) {
        const auto plain = preferencesFromStoredForm(json::parse(c.text));
        const auto ordered = preferencesFromStoredForm(ordered_json::parse(c.text));
        // These have to be ASSERTs: the values are dereferenced below, which is undefined for an
        // empty optional.
        ASSERT_EQ(plain.has_value(), c.expected.has_value()) << c.what;
        ASSERT_EQ(ordered.has_value(), c.expected.has_value()) << c.what;
        if (c.expected) {
            EXPECT_EQ(*plain, *c.expected) << c.what << ": " << describe(*plain);
            EXPECT_EQ(*ordered, *c.expected) << c.what << ": " << describe(*ordered);
        }
    }
}

// Going through text yields the clamped value, not always the one put in: days {-3, 2, 12} with
// -40 to 5000 come back as {2} with 0 to 1440, and 545 to 551 comes back as 545 to 575.
TEST(PreferencesStoredForm, RoundTripsToTheNormalisedValue) {
    const Preferences values[] = {
        Preferences(),
        make(true, {0, 1, 2, 3, 4, 5, 6}, 0, 1440, false),
        make(true, {}, 1410, 1440),
        make(false, {-3, 2, 12}, -40, 5000),
        make(true, {6}, 545, 551),
    };
    for (const auto& value : values) {
        const auto text = storedForm(value).dump();
        // An empty optional never equals a value, so a refused decode fails here as well.
        EXPECT_EQ(preferencesFromStoredForm(json::parse(text)), value.clamped()) << text;
    }
}

// get<Preferences>() has no empty result to return, so a text that preferencesFromStoredForm()
// answers with nullopt throws PreferencesDecodeError here. Defaults and clamping work the same way
// on both paths.
TEST(PreferencesStoredForm, NlohmannHooksThrowTheirOwnError) {
    EXPECT_EQ(json::parse(R"({"startMinutes":1500})").get<Preferences>(),
              make(false, {1, 2, 3, 4, 5}, 1410, 1440));
    EXPECT_EQ(ordered_json::parse("{}").get<Preferences>(), Preferences());
    EXPECT_THROW((void)json::parse(R"({"days":"weekdays"})").get<Preferences>(),
                 PreferencesDecodeError);
    EXPECT_THROW((void)ordered_json::parse("[]").get<Preferences>(), PreferencesDecodeError);
}

}  // namespace
}  // namespace tovo
