#pragma once

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/time/Date.h"

namespace tovo {

// A half-open span of time [start, end).
struct DateInterval {
    Date start;
    Date end;

    [[nodiscard]] Seconds duration() const { return end - start; }
    friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

// The fields of a date as the wall clock of a time zone shows them (Gregorian calendar).
struct DateComponents {
    int year = 0;
    int month = 0;    // 1 ... 12
    int day = 0;      // 1 ... 31
    int hour = 0;     // 0 ... 23
    int minute = 0;   // 0 ... 59
    int second = 0;   // 0 ... 59 (whole seconds, rounded down)
    int weekday = 0;  // 1 = Sunday ... 7 = Saturday

    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// The one calendar facility of the core: the Gregorian calendar (proleptic, without the 1582
// switch to the Julian calendar) in one IANA time zone, with the first weekday and the weekday
// names of one locale. It is the "current calendar" of the design.
//
// A plain value: copies are cheap (they share immutable state) and may be used from any thread.
// Two calendars are equal when their zone and locale ids are equal.
//
// Zones come from the system's zoneinfo files, as the C library reads them, and every answer is
// worked out from the zone's offset at a moment; wall-clock arithmetic follows ICU's rules. Only
// the weekday names are read from ICU's locale data, on first use.
class Calendar {
public:
    // Thrown by the constructor for a time zone id that the calendar does not know.
    struct UnknownTimeZone : std::invalid_argument {
        using std::invalid_argument::invalid_argument;
    };

    // An explicit IANA time zone id ("Europe/Berlin", "UTC") and a locale id in ICU or POSIX
    // form ("de_DE", "en-GB", "de_DE.UTF-8"; "", "C" and "POSIX" mean "en_US_POSIX").
    // Throws UnknownTimeZone for an unknown zone id.
    Calendar(std::string_view timeZoneId, std::string_view localeId);

    // The calendar of the system, read afresh at each call (a few hundred nanoseconds; the
    // calendars themselves are built once per zone and locale and kept):
    // - the time zone from TZ when it is set: an IANA id, optionally with a leading ':' or as a
    //   path to a zone file; else a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3" (rules
    //   "Mm.w.d", "Jn" and "n"); an empty or unreadable TZ means UTC, as in the C library;
    // - without TZ, the zone /etc/localtime links to, else the one /etc/timezone names, else
    //   the zone file /etc/localtime is, else UTC;
    // - the locale from the first non-empty of LC_ALL, LC_TIME and LANG, else "en_US_POSIX".
    // Never throws. Like any reader of the environment it must not race with setenv().
    [[nodiscard]] static Calendar system();

    // The time zone id (as given, or as system() found it; a POSIX rule names its zone), and
    // the locale id as ICU names it ("de_DE.UTF-8" becomes "de_DE").
    [[nodiscard]] const std::string& timeZoneId() const;
    [[nodiscard]] const std::string& localeId() const;

    // The locale's first day of the week, 1 = Sunday ... 7 = Saturday.
    [[nodiscard]] int firstWeekday() const;

    // Fields of a date in this calendar's zone. A date that is not finite counts as 1970-01-01
    // 00:00 UTC, one beyond about 300,000 years from 1970 as that limit.
    [[nodiscard]] DateComponents components(Date date) const;
    [[nodiscard]] int weekday(Date date) const;  // 1 = Sunday ... 7 = Saturday
    [[nodiscard]] int year(Date date) const;
    [[nodiscard]] int month(Date date) const;
    [[nodiscard]] int day(Date date) const;
    [[nodiscard]] int hour(Date date) const;
    [[nodiscard]] int minute(Date date) const;
    [[nodiscard]] int second(Date date) const;
    // Seconds east of UTC in effect at the date (standard offset plus daylight saving).
    [[nodiscard]] int secondsFromGMT(Date date) const;

    // Weekday names in the calendar's language, Sunday first: narrow ("S", "M", ...),
    // abbreviated ("Sun", "Mon", ...) and wide ("Sunday", ...), in the format context.
    [[nodiscard]] const std::array<std::string, 7>& veryShortWeekdaySymbols() const;
    [[nodiscard]] const std::array<std::string, 7>& shortWeekdaySymbols() const;
    [[nodiscard]] const std::array<std::string, 7>& weekdaySymbols() const;

    // The first moment of the date's day (00:00, or the first moment after a gap that swallows
    // midnight, the first of two when midnight repeats).
    [[nodiscard]] std::optional<Date> startOfDay(Date date) const;

    // The same wall-clock time `days` days later (earlier when negative), as ICU's add does: a
    // result inside a skipped hour moves forward by the length of the gap (02:30 becomes
    // 03:30); a result in a repeated hour is the occurrence nearer the starting date (the first
    // coming from before, the second coming from after). Nothing for dates the calendar cannot form
    // (not finite, or beyond the limit above).
    [[nodiscard]] std::optional<Date> addingDays(int days, Date date) const;

    // Whether the two dates fall on the same local day.
    [[nodiscard]] bool isSameDay(Date a, Date b) const;

    // The week containing the date: it starts at the start
    // of the most recent day that is the locale's first weekday and ends at the start of the
    // same weekday one week later.
    [[nodiscard]] std::optional<DateInterval> weekInterval(Date date) const;

    // The wall-clock time hour:minute:second on the date's day. A time that the clock skips
    // (spring forward) gives the next existing time, which is the first moment after the gap:
    // 02:30 on a day that jumps from 02:00 to 03:00 gives 03:00, as ICU's
    // UCAL_WALLTIME_NEXT_VALID does. A time that repeats (fall back) gives its first occurrence.
    // Out-of-range fields (hour 24, minute 60, ...) give nothing.
    [[nodiscard]] std::optional<Date> dateOnDay(Date day, int hour, int minute,
                                                int second = 0) const;

    // The local date "yyyy-MM-dd" (Gregorian, ASCII digits, years below 1000 zero-padded).
    [[nodiscard]] std::string dayKey(Date date) const;

    friend bool operator==(const Calendar& a, const Calendar& b);

    // The shared, immutable state behind a calendar (defined in Calendar.cpp).
    struct Impl;

private:
    explicit Calendar(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

// The day key of a date in the system's calendar (`Calendar::system().dayKey(date)`).
std::string dayKey(Date date);

}  // namespace tovo
