// The calendar's hot questions beside their baselines. The panel asks for about 200 day keys a
// second; the model walks 189 days at a time. Baselines: an ICU date formatter with the pattern
// "yyyy-MM-dd" (the design's `dayKeyFormatter`, kept for the life of the process, and one made
// per call) and an ICU calendar queried directly.
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "core/time/Calendar.h"

namespace {

using tovo::Calendar;
using tovo::Date;
using tovo::dateFromSecondsSince1970;

// 2026-03-08 (a daylight-saving change in New York) and the days around it, hour by hour.
Date sample(int64_t i) {
    // Index 0 is 23:53:20 on March 3 in New York. Index 98 is 01:53:20 on March 8 and index 99 is
    // 03:53:20, across the skipped hour. The 2000 samples span a little over 83 days before they
    // repeat, and neighbouring indexes mostly fall on the same day.
    return dateFromSecondsSince1970(1772600000.0 + static_cast<double>(i % 2000) * 3600.0);
}

const Calendar& newYork() {
    // Built on the first call and shared afterwards. The benchmarks fetch it before their loops,
    // so its construction is not timed.
    static const Calendar calendar("America/New_York", "en_US");
    return calendar;
}

void DayKey_Calendar(benchmark::State& state) {
    const Calendar& calendar = newYork();
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar.dayKey(sample(i++)));
}
BENCHMARK(DayKey_Calendar);

void DayKey_FreeFunctionWithSystemCalendar(benchmark::State& state) {
    // This changes the whole process and stays set for the benchmarks that run later; the free
    // function takes no calendar, so the zone has to come from the environment.
    setenv("TZ", "America/New_York", 1);
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(tovo::dayKey(sample(i++)));
}
BENCHMARK(DayKey_FreeFunctionWithSystemCalendar);

void DayKey_Baseline_SharedIcuFormatter(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString("yyyy-MM-dd"), icu::Locale("en_US_POSIX"),
                                    status);
    // The formatter takes ownership of the zone, so nothing here deletes it.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone("America/New_York"));
    int64_t i = 0;
    for (auto _ : state) {
        icu::UnicodeString text;
        // ICU counts dates in milliseconds since 1970, hence the factor of 1000.
        formatter.format(tovo::secondsSince1970(sample(i++)) * 1000.0, text);
        // A new string each time, because toUTF8String appends: a reused one would grow by ten
        // characters per pass.
        std::string key;
        benchmark::DoNotOptimize(text.toUTF8String(key));
    }
}
BENCHMARK(DayKey_Baseline_SharedIcuFormatter);

void DayKey_Baseline_IcuFormatterPerCall(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        // Everything from here to the conversion is timed, including the lookup of the zone by
        // name, which the shared formatter pays once before its loop.
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat formatter(icu::UnicodeString("yyyy-MM-dd"),
                                        icu::Locale("en_US_POSIX"), status);
        formatter.adoptTimeZone(icu::TimeZone::createTimeZone("America/New_York"));
        icu::UnicodeString text;
        formatter.format(tovo::secondsSince1970(sample(i++)) * 1000.0, text);
        std::string key;
        benchmark::DoNotOptimize(text.toUTF8String(key));
    }
}
BENCHMARK(DayKey_Baseline_IcuFormatterPerCall);

void SystemCalendar(benchmark::State& state) {
    setenv("TZ", "America/New_York", 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Calendar::system());
}
BENCHMARK(SystemCalendar);

void SystemCalendar_FromEtcLocaltime(benchmark::State& state) {
    // Clears what earlier benchmarks set, since an inherited TZ would turn this into a repeat of
    // the one above.
    unsetenv("TZ");
    for (auto _ : state)
        benchmark::DoNotOptimize(Calendar::system());
}
BENCHMARK(SystemCalendar_FromEtcLocaltime);

void Weekday_Calendar(benchmark::State& state) {
    const Calendar& calendar = newYork();
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar.weekday(sample(i++)));
}
BENCHMARK(Weekday_Calendar);

void Weekday_Baseline_SharedIcuCalendar(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, as the formatter does.
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("America/New_York"),
                                    icu::Locale("en_US"), status);
    int64_t i = 0;
    for (auto _ : state) {
        calendar.setTime(tovo::secondsSince1970(sample(i++)) * 1000.0, status);
        // ICU works out the fields when one is asked for, so setTime alone would leave out most of
        // the cost.
        benchmark::DoNotOptimize(calendar.get(UCAL_DAY_OF_WEEK, status));
    }
}
BENCHMARK(Weekday_Baseline_SharedIcuCalendar);

void StartOfDay(benchmark::State& state) {
    const Calendar& calendar = newYork();
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar.startOfDay(sample(i++)));
}
BENCHMARK(StartOfDay);

void StartOfDay_Baseline_SharedIcuCalendar(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("America/New_York"),
                                    icu::Locale("en_US"), status);
    // These two options settle a midnight that a clock change skips or repeats: the first valid
    // instant after a gap, and the earlier of two equal times. New York changes its clocks at
    // 02:00, so the samples here never need them, but the baseline answers the full question.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    int64_t i = 0;
    for (auto _ : state) {
        calendar.setTime(tovo::secondsSince1970(sample(i++)) * 1000.0, status);
        // All four fields must be cleared, or the rest of the sample's time would remain: 23:53:20
        // with only the hour set to 0 is 00:53:20. The instant is computed again in getTime.
        calendar.set(UCAL_HOUR_OF_DAY, 0);
        calendar.set(UCAL_MINUTE, 0);
        calendar.set(UCAL_SECOND, 0);
        calendar.set(UCAL_MILLISECOND, 0);
        benchmark::DoNotOptimize(calendar.getTime(status));
    }
}
BENCHMARK(StartOfDay_Baseline_SharedIcuCalendar);

void AddingDays(benchmark::State& state) {
    const Calendar& calendar = newYork();
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar.addingDays(1, sample(i++)));
}
BENCHMARK(AddingDays);

void DateOnDay(benchmark::State& state) {
    const Calendar& calendar = newYork();
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar.dateOnDay(sample(i++), 17, 0, 0));
}
BENCHMARK(DateOnDay);

void WeekInterval(benchmark::State& state) {
    const Calendar& calendar = newYork();
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar.weekInterval(sample(i++)));
}
BENCHMARK(WeekInterval);

// The history grid: 26 weeks of 7 days, each day's key, as the panel's grid asks for them.
void HistoryGrid(benchmark::State& state) {
    // One iteration is a whole grid: one weekInterval, 26 + 182 calls of addingDays and 182 of
    // dayKey. The reported time is therefore for 182 days, not for one.
    const Calendar& calendar = newYork();
    // Fixed at March 3, 2026, so that each iteration does the same work. Going 25 weeks back also
    // takes the grid across the clock change of November 2025.
    const Date now = sample(0);
    for (auto _ : state) {
        auto week = calendar.weekInterval(now);
        for (int k = -25; k <= 0; ++k) {
            // Each week is counted from the current week's start, not from the week before: k =
            // -25 goes back 175 days in one call. The days below are counted from their own week's
            // start in the same way.
            auto start = calendar.addingDays(7 * k, week->start);
            for (int d = 0; d < 7; ++d) {
                auto day = calendar.addingDays(d, *start);
                benchmark::DoNotOptimize(calendar.dayKey(*day));
            }
        }
    }
}
BENCHMARK(HistoryGrid);

}  // namespace

BENCHMARK_MAIN();
