#include "core/time/TimeZone.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovo {
namespace {

// Sets TZ for the C library and puts the old value back.
class TZVariable {
public:
    TZVariable() {
        if (const char* value = std::getenv("TZ")) saved_ = value;
    }
    ~TZVariable() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void set(const std::string& value) {
        setenv("TZ", value.c_str(), 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

long cLibraryOffset(int64_t t) {
    const auto seconds = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_gmtoff;
}

std::string zoneFile(const std::string& id) {
    std::ifstream file("/usr/share/zoneinfo/" + id, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TimeZone, AgreesWithTheCLibraryFrom1970To2100) {
    // Zones with half-hour daylight saving, negative daylight saving, a skipped day, rules
    // whose changes fall at negative hours or span the turn of the year.
    const std::vector<std::string> zones = {
        "America/New_York", "Europe/Berlin",     "Australia/Lord_Howe", "America/Nuuk",
        "Pacific/Apia",     "Europe/Dublin",     "Antarctica/Troll",    "Africa/Casablanca",
        "Asia/Kolkata",     "America/Sao_Paulo", "Pacific/Chatham",     "America/Santiago",
    };
    TZVariable variable;
    constexpr int64_t from = 0;              // 1970
    constexpr int64_t to = 4102444800;       // 2100
    constexpr int64_t step = 11 * 3600 + 7;  // walks through every hour of the day in turn
    for (const auto& id : zones) {
        const auto zone = TimeZone::named(id);
        ASSERT_TRUE(zone) << id;
        EXPECT_EQ(zone->id(), id);
        TZVariable::set(id);
        int mismatches = 0;
        for (int64_t t = from; t < to; t += step) {
            if (zone->offsetAt(t) != cLibraryOffset(t) && ++mismatches <= 3) {
                ADD_FAILURE() << id << " at " << t << ": " << zone->offsetAt(t) << " vs "
                              << cLibraryOffset(t);
            }
        }
        EXPECT_EQ(mismatches, 0) << id;
    }
}

TEST(TimeZone, RefusesNamesOutsideTheZoneFolder) {
    for (const char* id :
         {"", "/etc/passwd", "../../etc/passwd", "Europe/../../etc/passwd", "Europe//Berlin",
          "Europe/Berlin/", "./UTC", "Mars/Olympus_Mons", "Europe/Berlin\n", "Europe"}) {
        EXPECT_FALSE(TimeZone::named(id)) << '"' << id << '"';
    }
}

TEST(TimeZone, RefusesDamagedZoneFiles) {
    const std::string berlin = zoneFile("Europe/Berlin");
    ASSERT_GT(berlin.size(), 100U);
    ASSERT_TRUE(TimeZone::fromTZif("Europe/Berlin", berlin));
    // Cut anywhere, the file is refused: the header, the data, or the closing line feed of the
    // rule at its end is missing.
    for (size_t length = 0; length < berlin.size(); length += (length < 64 ? 1 : 37)) {
        EXPECT_FALSE(TimeZone::fromTZif("cut", berlin.substr(0, length))) << length;
    }
    EXPECT_FALSE(TimeZone::fromTZif("cut", berlin.substr(0, berlin.size() - 1)));
    std::string wrongMagic = berlin;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(TimeZone::fromTZif("magic", wrongMagic));
    std::string badRule = berlin;
    badRule.replace(badRule.rfind("CET"), 3, "C?T");
    EXPECT_FALSE(TimeZone::fromTZif("rule", badRule));
}

TEST(TimeZone, KnowsUTCWithoutTheZoneFolder) {
    EXPECT_EQ(TimeZone::utc().offsetAt(1781012345), 0);
    EXPECT_EQ(TimeZone::utc().id(), "UTC");
}

}  // namespace
}  // namespace tovo
