/*
 * Checks the History value on its own, with fixed dates and JSON texts and no files. Time is added
 * per local day under keys such as "2026-06-10"; days that leave the retention window move into
 * carried, so the all-time total is the days plus carried. On reading the stored form, a missing
 * member gets its default, a wrong type refuses the whole history and a number out of range is
 * clamped.
 */
#include "core/model/History.h"

#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/time/Calendar.h"
#include "support/VirtualLoop.h"

namespace tovo::test {
namespace {

// The fixed zone and locale keep the results independent of the machine's own settings.
const Calendar berlin("Europe/Berlin", "en_US_POSIX");

Date local(int year, int month, int day, int hour = 0, int minute = 0) {
    return localDate("Europe/Berlin", year, month, day, hour, minute);
}

TEST(History, FoldsTheDaysBeforeTheRetentionWindow) {
    History history;
    history.totals = {{"2025-01-01", Seconds{1}},
                      {"2026-06-08", Seconds{10}},
                      {"2026-06-09", Seconds{20}},
                      {"2026-12-15", Seconds{40}}};
    history.carried = Seconds{100};
    // The oldest day kept lies 189 days before the given one: 2026-06-09 stays and 2026-06-08
    // goes. The seconds of the removed days join those carried before, 100 + 1 + 10 = 111.
    EXPECT_TRUE(history.foldOldDays(local(2026, 12, 15, 23, 59), berlin));
    EXPECT_EQ(history.totals, (std::map<std::string, Seconds>{{"2026-06-09", Seconds{20}},
                                                              {"2026-12-15", Seconds{40}}}));
    EXPECT_EQ(history.carried, Seconds{111});
    // A second fold on the same day finds nothing old and reports that with false.
    EXPECT_FALSE(history.foldOldDays(local(2026, 12, 15), berlin));
}

TEST(History, AddsTimeToEveryDayItCovers) {
    History history;
    // Ten minutes fall before midnight, so the first day gets 600 s. The second gets 1200 s from
    // here and 1800 s from the last span, 3000 s together.
    history.add(local(2026, 6, 10, 23, 50), local(2026, 6, 11, 0, 20), berlin);
    history.add(local(2026, 6, 11, 1, 0), local(2026, 6, 11, 1, 0), berlin);  // nothing
    history.add(local(2026, 6, 11, 1, 0), local(2026, 6, 11, 1, 30), berlin);
    EXPECT_EQ(history.total("2026-06-10"), Seconds{600});
    EXPECT_EQ(history.total("2026-06-11"), Seconds{3000});
    EXPECT_EQ(history.total("2026-06-12"), Seconds{0});
    EXPECT_EQ(history.allTimeTotal(), Seconds{3600});
    EXPECT_EQ(History{}.allTimeTotal(), Seconds{0});
}

TEST(History, StoredFormRoundTrips) {
    const History history{{{"2026-06-09", Seconds{3600.25}}, {"2026-06-10", Seconds{0.5}}},
                          Seconds{12.75},
                          42,
                          Seconds{1800.125}};
    const auto json = storedForm(history);
    EXPECT_EQ(json.size(), 4u);
    EXPECT_EQ(historyFromStoredForm(nlohmann::json::parse(json.dump())), history);
    // The text is predictable because nlohmann::json sorts object members by name. Durations are
    // written as floating-point numbers, the count as an integer.
    EXPECT_EQ(storedForm(History{}).dump(),
              R"({"carried":0.0,"lastSessionDuration":0.0,"sessionCount":0,"totals":{}})");
}

TEST(History, DecodesEachMemberAsOptionalAndRefusesWrongTypes) {
    struct Case {
        const char* text;
        std::optional<History> history;
    };
    // 3.0 passes as a count because it is whole, while 3.5 does not. A null day inside totals is
    // refused although totals itself may be null.
    const Case cases[] = {
        {"{}", History{}},
        {R"({"totals":null,"carried":null,"sessionCount":null,"lastSessionDuration":null})",
         History{}},
        {R"({"sessionCount":3.0,"unknown":"ignored"})", History{{}, Seconds{0}, 3, Seconds{0}}},
        {R"({"carried":5})", History{{}, Seconds{5}, 0, Seconds{0}}},
        {R"({"sessionCount":3.5})", std::nullopt},
        {R"({"sessionCount":"3"})", std::nullopt},
        {R"({"carried":"5"})", std::nullopt},
        {R"({"lastSessionDuration":true})", std::nullopt},
        {R"({"totals":[]})", std::nullopt},
        {R"({"totals":{"2026-06-09":null}})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(historyFromStoredForm(nlohmann::json::parse(c.text)), c.history) << c.text;
    }
}

// A store edited by hand or by another program: numbers the model cannot have written are
// brought into its range, and the other members are read as they are.
TEST(History, ClampsNumbersOutOfRangeOnReading) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    const Seconds longestDay = History::longestDay;
    struct Case {
        const char* text;
        History history;
    };
    // A day stops at longestDay, the other durations at mostSeconds, and negative numbers become
    // 0. The counts probe the edge of int64_t: 18446744073709551615 would turn into -1 in a plain
    // cast, and 9223372036854775807.0 is rounded to 2^63 as a double, one more than the type can
    // hold.
    const Case cases[] = {
        {R"({"totals":{"2026-06-09":-3600,"2026-06-10":60},"carried":-7,"sessionCount":-2,)"
         R"("lastSessionDuration":-45})",
         History{
             {{"2026-06-09", Seconds{0}}, {"2026-06-10", Seconds{60}}}, Seconds{0}, 0, Seconds{0}}},
        {R"({"totals":{"2026-06-09":1e300},"carried":1e300,"lastSessionDuration":1e300})",
         History{{{"2026-06-09", longestDay}}, History::mostSeconds, 0, History::mostSeconds}},
        {R"({"sessionCount":9223372036854775807})", History{{}, Seconds{0}, most, Seconds{0}}},
        {R"({"sessionCount":18446744073709551615})", History{{}, Seconds{0}, most, Seconds{0}}},
        {R"({"sessionCount":1e19})", History{{}, Seconds{0}, most, Seconds{0}}},
        {R"({"sessionCount":9223372036854775807.0})", History{{}, Seconds{0}, most, Seconds{0}}},
        {R"({"sessionCount":-9223372036854775809})", History{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(historyFromStoredForm(nlohmann::json::parse(c.text)), c.history) << c.text;
    }
}

TEST(History, TheSessionCountStopsAtItsLargestValue) {
    History history;
    // Starting one below the limit, the first call reaches it and a plain increment in the second
    // would overflow, which is undefined for a signed integer.
    history.sessionCount = std::numeric_limits<int64_t>::max() - 1;
    history.countSession();
    history.countSession();
    EXPECT_EQ(history.sessionCount, std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace tovo::test
