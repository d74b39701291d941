/*
 * Converts between a day count and a year, month and day in integer arithmetic that also runs at
 * compile time; both directions work in 400-year eras whose years begin in March, which puts the
 * leap day last.
 */
#pragma once

#include <cstdint>

namespace tovo {

// A date of the proleptic Gregorian calendar, and its conversion to and from days since
// 1970-01-01 (Howard Hinnant's algorithms), for any day an int64_t can count.
struct CivilDate {
    int64_t year;
    int month;  // 1 ... 12
    int day;    // 1 ... 31

    bool operator==(const CivilDate&) const = default;

    static constexpr int64_t floorDiv(int64_t a, int64_t b) {
        const int64_t q = a / b;
        // Division truncates toward zero, so an inexact quotient of operands with opposite signs
        // is lowered by one: floorDiv(-1, 400) is -1, not 0.
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }

    static constexpr CivilDate fromDays(int64_t z) {
        // Day zero becomes 0000-03-01. Day 0 gives 719468, era 4, year 369 of the era and month
        // index 10, hence January 1970.
        z += 719468;
        const int64_t era = floorDiv(z, 146097);
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
    }

    [[nodiscard]] constexpr int64_t days() const {
        const int64_t y = year - (month <= 2 ? 1 : 0);
        const int64_t era = floorDiv(y, 400);
        const int64_t yoe = y - era * 400;
        const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }
};

static_assert(CivilDate::fromDays(0) == CivilDate{1970, 1, 1});
static_assert(CivilDate::fromDays(-1) == CivilDate{1969, 12, 31});
static_assert(CivilDate{2024, 2, 29}.days() == 19782);

}  // namespace tovo
