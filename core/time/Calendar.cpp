#include "core/time/Calendar.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace tovo {

namespace {

constexpr double kMillisPerSecond = 1000.0;
constexpr int64_t kSecondsPerDay = 86400;
// Field questions are answered for dates within about 300,000 years of 1970; arithmetic refuses
// dates outside that span (ICU's own limit is far beyond it).
constexpr double kLimitSeconds = 1e13;

// Days since 1970-01-01 to the proleptic Gregorian civil date (Howard Hinnant's algorithm).
struct Civil {
    int64_t year;
    int month;
    int day;
};

constexpr Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX" and "" -> "en_US_POSIX".
std::string icuLocaleName(std::string_view id) {
    const auto cut = id.find_first_of(".@");
    if (cut != std::string_view::npos) id = id.substr(0, cut);
    if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
    return std::string(id);
}

bool finiteInRange(Date date) {
    const double s = secondsSince1970(date);
    return std::isfinite(s) && std::fabs(s) < kLimitSeconds;
}

}  // namespace

struct Calendar::Impl {
    std::string zoneId;
    std::string localeId;
    std::unique_ptr<icu::TimeZone> zone;
    // Lenient Gregorian calendars in the zone and locale, proleptic (no Julian calendar before
    // 1582). `resolving` finds wall times as the design asks (a skipped time becomes the next
    // valid time, a repeated one its first occurrence); `adding` keeps ICU's defaults, which
    // Foundation's date(byAdding:) shares (a skipped result moves by the gap).
    std::unique_ptr<icu::Calendar> resolving;
    std::unique_ptr<icu::Calendar> adding;
    int firstWeekday = 1;
    std::string localeName;  // as ICU's Locale takes it

    // Weekday names, read from ICU's locale data on first use: a process that never shows
    // them (the headless application) never pages that data in.
    struct Symbols {
        std::array<std::string, 7> veryShort;
        std::array<std::string, 7> abbreviated;
    };
    [[nodiscard]] const Symbols& symbols() const {
        std::call_once(symbolsOnce_, [this] { symbols_ = readSymbols(); });
        return symbols_;
    }

    // Offset from UTC in seconds at a moment.
    [[nodiscard]] int64_t offsetSeconds(double seconds) const {
        int32_t raw = 0;
        int32_t dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        zone->getOffset(seconds * kMillisPerSecond, false, raw, dst, status);
        if (U_FAILURE(status)) return 0;
        return (static_cast<int64_t>(raw) + dst) / 1000;
    }

    // Whole seconds of local wall time since 1970-01-01 00:00 local.
    [[nodiscard]] int64_t localSeconds(Date date) const {
        double s = secondsSince1970(date);
        if (!std::isfinite(s)) s = 0;
        if (s > kLimitSeconds) s = kLimitSeconds;
        if (s < -kLimitSeconds) s = -kLimitSeconds;
        return static_cast<int64_t>(std::floor(s)) + offsetSeconds(s);
    }

    [[nodiscard]] int64_t localDay(Date date) const {
        return floorDiv(localSeconds(date), kSecondsPerDay);
    }

    [[nodiscard]] static std::unique_ptr<icu::Calendar> work(const icu::Calendar& prototype,
                                                             Date date) {
        if (!finiteInRange(date)) return nullptr;
        std::unique_ptr<icu::Calendar> cal(prototype.clone());
        if (!cal) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        cal->setTime(secondsSince1970(date) * kMillisPerSecond, status);
        if (U_FAILURE(status)) return nullptr;
        return cal;
    }

    static std::optional<Date> timeOf(icu::Calendar& cal) {
        UErrorCode status = U_ZERO_ERROR;
        const UDate ms = cal.getTime(status);
        if (U_FAILURE(status) || !std::isfinite(ms)) return std::nullopt;
        return dateFromSecondsSince1970(ms / kMillisPerSecond);
    }

    [[nodiscard]] Symbols readSymbols() const;

    [[nodiscard]] std::optional<Date> wallTimeOnDay(Date day, int hour, int minute,
                                                    int second) const {
        auto cal = work(*resolving, day);
        if (!cal) return std::nullopt;
        cal->set(UCAL_HOUR_OF_DAY, hour);
        cal->set(UCAL_MINUTE, minute);
        cal->set(UCAL_SECOND, second);
        cal->set(UCAL_MILLISECOND, 0);
        return timeOf(*cal);
    }

private:
    mutable std::once_flag symbolsOnce_;
    mutable Symbols symbols_;
};

namespace {

std::unique_ptr<icu::Calendar> makeGregorian(const icu::TimeZone& zone, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(zone, locale, status);
    if (U_FAILURE(status)) return nullptr;
    // The earliest date ICU accepts: a pure Gregorian calendar, like the day key's arithmetic.
    cal->setGregorianChange(-1.8e17, status);
    if (U_FAILURE(status)) return nullptr;
    cal->setLenient(true);
    return cal;
}

std::array<std::string, 7> weekdaySymbols(const icu::DateFormatSymbols& symbols,
                                          icu::DateFormatSymbols::DtWidthType width) {
    std::array<std::string, 7> out;
    int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, width);
    // ICU indexes them by UCAL_SUNDAY (1) ... UCAL_SATURDAY (7); index 0 is empty.
    for (int i = 0; i < 7 && names != nullptr && i + 1 < count; ++i) {
        out[static_cast<size_t>(i)] = toUTF8(names[i + 1]);
    }
    return out;
}

}  // namespace

Calendar::Impl::Symbols Calendar::Impl::readSymbols() const {
    Symbols out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icu::Locale(localeName.c_str()), "gregorian", status);
    if (U_SUCCESS(status)) {
        out.veryShort = weekdaySymbols(symbols, icu::DateFormatSymbols::NARROW);
        out.abbreviated = weekdaySymbols(symbols, icu::DateFormatSymbols::ABBREVIATED);
    }
    return out;
}

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Builds the shared state for a zone, or nothing without one.
std::shared_ptr<const Calendar::Impl> buildImpl(std::unique_ptr<icu::TimeZone> zone,
                                                std::string_view localeId) {
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;

    const std::string localeName = icuLocaleName(localeId);
    const icu::Locale locale(localeName.c_str());

    auto impl = std::make_shared<Calendar::Impl>();
    icu::UnicodeString id;
    impl->zoneId = toUTF8(zone->getID(id));
    impl->localeId = locale.isBogus() ? std::string("en_US_POSIX") : std::string(locale.getName());

    impl->resolving = makeGregorian(*zone, locale);
    impl->adding = makeGregorian(*zone, locale);
    if (!impl->resolving || !impl->adding) return nullptr;
    impl->resolving->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    impl->resolving->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);

    UErrorCode status = U_ZERO_ERROR;
    const UCalendarDaysOfWeek first = impl->resolving->getFirstDayOfWeek(status);
    impl->firstWeekday = U_SUCCESS(status) ? static_cast<int>(first) : 1;

    impl->localeName = localeName;
    impl->zone = std::move(zone);
    return impl;
}

// Calendars are built once per (zone, locale) pair as asked for and then shared: building one
// costs tens of microseconds, and a process asks for very few pairs.
std::shared_ptr<const Calendar::Impl> cachedImpl(std::string_view zoneId,
                                                 std::string_view localeId) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<const Calendar::Impl>>
        cache;
    std::lock_guard lock(mutex);
    auto key = std::make_pair(std::string(zoneId), std::string(localeId));
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    auto impl = buildImpl(
        std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(unicode(zoneId))), localeId);
    cache.emplace(std::move(key), impl);  // an unknown zone is remembered as nothing
    return impl;
}

// The part of a zoneinfo path that names the zone: ".../zoneinfo/Europe/Berlin" ->
// "Europe/Berlin", without the "posix/" or "right/" variants' prefix.
std::string_view zoneFromPath(std::string_view path) {
    constexpr std::string_view marker = "zoneinfo/";
    const auto at = path.rfind(marker);
    if (at == std::string_view::npos) return {};
    path.remove_prefix(at + marker.size());
    for (std::string_view prefix : {"posix/", "right/"}) {
        if (path.substr(0, prefix.size()) == prefix) path.remove_prefix(prefix.size());
    }
    return path;
}

// The zone ICU finds on the host for a value of TZ that names no zone (a POSIX rule such as
// "CET-1CEST,M3.5.0,M10.5.0/3"): ICU looks at /etc/localtime and, when that zone's standard
// offset differs from the C library's reading of TZ, takes a fixed zone at the C library's
// standard offset. The zone is named after the value of TZ. Remembered per value of TZ, since
// ICU may search the zoneinfo folder for it.
std::shared_ptr<const Calendar::Impl> icuHostImpl(const std::string& tzValue,
                                                  const std::string& localeId) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<const Calendar::Impl>>
        detected;
    std::lock_guard lock(mutex);
    auto key = std::make_pair(tzValue, localeId);
    if (auto found = detected.find(key); found != detected.end()) return found->second;
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (host && !tzValue.empty()) host->setID(unicode(tzValue));
    auto impl = buildImpl(std::move(host), localeId);
    detected.emplace(std::move(key), impl);
    return impl;
}

// A POSIX TZ rule ("std offset [dst [offset] [,start[/time],end[/time]]]", for example
// "CET-1CEST,M3.5.0,M10.5.0/3" or "<+0530>-5:30") as an ICU zone named after the rule. Covers
// the forms ICU's rule zones can hold: names plain or in angle brackets, offsets up to 24 hours,
// rules "Mm.w.d" and "Jn" with times from 0 to 24 hours; without a rule the US rule
// "M3.2.0,M11.1.0" applies, as glibc does. Anything else gives nothing.
class PosixRule {
public:
    explicit PosixRule(std::string_view text) : text_(text) {}

    std::unique_ptr<icu::TimeZone> zone() {
        if (!name()) return nullptr;
        const auto stdOffset = offset();  // seconds west of UTC
        if (!stdOffset) return nullptr;
        const int32_t raw = -*stdOffset * 1000;
        if (done()) return std::make_unique<icu::SimpleTimeZone>(raw, unicode(text_));
        if (!name()) return nullptr;
        int32_t dstOffset = *stdOffset - 3600;
        if (!done() && peek() != ',') {
            const auto parsed = offset();
            if (!parsed) return nullptr;
            dstOffset = *parsed;
        }
        int32_t savings = (*stdOffset - dstOffset) * 1000;
        Transition start{2, 2, 1, 7200};  // M3.2.0/2
        Transition end{10, 1, 1, 7200};   // M11.1.0/2
        if (!done()) {
            if (!eat(',') || !transition(start) || !eat(',') || !transition(end) || !done()) {
                return nullptr;
            }
        }
        if (savings == 0) return std::make_unique<icu::SimpleTimeZone>(raw, unicode(text_));
        int32_t standard = raw;
        if (savings < 0) {
            // Negative daylight saving ("IST-1GMT0,M10.5.0,M3.5.0/1"): ICU wants the other way
            // round, the "daylight" part as standard time. Each rule's time is in the wall time
            // in force before its change, which stays right after the swap.
            standard = raw + savings;
            savings = -savings;
            std::swap(start, end);
        }
        UErrorCode status = U_ZERO_ERROR;
        auto zone = std::make_unique<icu::SimpleTimeZone>(
            standard, unicode(text_), start.month, start.weekInMonth, start.dayOfWeek,
            start.seconds * 1000, icu::SimpleTimeZone::WALL_TIME, end.month, end.weekInMonth,
            end.dayOfWeek, end.seconds * 1000, icu::SimpleTimeZone::WALL_TIME, savings, status);
        if (U_FAILURE(status)) return nullptr;
        return zone;
    }

private:
    // In ICU's terms: month 0 ... 11; with a day of week (1 = Sunday ... 7) the week in the
    // month (1 ... 4, -1 for the last), else a fixed day of the month.
    struct Transition {
        int8_t month;
        int8_t weekInMonth;
        int8_t dayOfWeek;
        int32_t seconds;
    };

    std::string_view text_;
    size_t at_ = 0;

    [[nodiscard]] bool done() const { return at_ >= text_.size(); }
    [[nodiscard]] char peek() const { return done() ? '\0' : text_[at_]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }

    std::optional<int32_t> number(int maxDigits) {
        int32_t value = 0;
        int digits = 0;
        while (!done() && digits < maxDigits && peek() >= '0' && peek() <= '9') {
            value = value * 10 + (text_[at_++] - '0');
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }

    bool name() {
        if (eat('<')) {
            const auto close = text_.find('>', at_);
            if (close == std::string_view::npos || close - at_ < 3) return false;
            at_ = close + 1;
            return true;
        }
        const size_t begin = at_;
        while (!done() && ((peek() >= 'A' && peek() <= 'Z') || (peek() >= 'a' && peek() <= 'z'))) {
            ++at_;
        }
        return at_ - begin >= 3;
    }

    // [+-]hh[:mm[:ss]] in seconds, hours 0 ... 24.
    std::optional<int32_t> clockTime() {
        int sign = 1;
        if (eat('-'))
            sign = -1;
        else
            eat('+');
        const auto hours = number(2);
        if (!hours || *hours > 24) return std::nullopt;
        int32_t seconds = *hours * 3600;
        if (eat(':')) {
            const auto minutes = number(2);
            if (!minutes || *minutes > 59) return std::nullopt;
            seconds += *minutes * 60;
            if (eat(':')) {
                const auto secs = number(2);
                if (!secs || *secs > 59) return std::nullopt;
                seconds += *secs;
            }
        }
        return sign * seconds;
    }

    std::optional<int32_t> offset() { return clockTime(); }

    bool transition(Transition& out) {
        if (eat('M')) {
            const auto month = number(2);
            if (!month || *month < 1 || *month > 12 || !eat('.')) return false;
            const auto week = number(1);
            if (!week || *week < 1 || *week > 5 || !eat('.')) return false;
            const auto day = number(1);
            if (!day || *day > 6) return false;
            out = {static_cast<int8_t>(*month - 1), static_cast<int8_t>(*week == 5 ? -1 : *week),
                   static_cast<int8_t>(*day + 1), 7200};
        } else if (eat('J')) {
            const auto julian = number(3);
            if (!julian || *julian < 1 || *julian > 365) return false;
            // Day n of a year without 29 February.
            static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            int day = *julian;
            int month = 0;
            while (day > lengths[month])
                day -= lengths[month++];
            out = {static_cast<int8_t>(month), static_cast<int8_t>(day), 0, 7200};
        } else {
            return false;  // a zero-based day of the year counts 29 February: not expressible
        }
        if (eat('/')) {
            const auto time = clockTime();
            if (!time || *time < 0) return false;
            out.seconds = *time;
        }
        return true;
    }
};

std::shared_ptr<const Calendar::Impl> posixRuleImpl(const std::string& rule,
                                                    const std::string& localeId) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<const Calendar::Impl>>
        parsed;
    std::lock_guard lock(mutex);
    auto key = std::make_pair(rule, localeId);
    if (auto found = parsed.find(key); found != parsed.end()) return found->second;
    auto impl = buildImpl(PosixRule(rule).zone(), localeId);
    parsed.emplace(std::move(key), impl);
    return impl;
}

std::shared_ptr<const Calendar::Impl> systemImpl(const std::string& localeId) {
    if (const char* tz = std::getenv("TZ")) {
        std::string_view value(tz);
        if (value.empty()) {
            if (auto impl = cachedImpl("UTC", localeId)) return impl;
        }
        if (!value.empty() && value.front() == ':') value.remove_prefix(1);
        if (!value.empty() && value.front() == '/') value = zoneFromPath(value);
        if (!value.empty()) {
            if (auto impl = cachedImpl(value, localeId)) return impl;
        }
        if (auto impl = posixRuleImpl(tz, localeId)) return impl;
        return cachedImpl("UTC", localeId);
    }

    char target[4096];
    const ssize_t length = ::readlink("/etc/localtime", target, sizeof target);
    if (length > 0 && static_cast<size_t>(length) < sizeof target) {
        const std::string_view zone = zoneFromPath(std::string_view(target, size_t(length)));
        if (!zone.empty()) {
            if (auto impl = cachedImpl(zone, localeId)) return impl;
        }
    }
    {
        std::ifstream file("/etc/timezone");
        std::string line;
        if (file && std::getline(file, line)) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
                line.pop_back();
            if (!line.empty()) {
                if (auto impl = cachedImpl(line, localeId)) return impl;
            }
        }
    }
    if (auto impl = icuHostImpl(std::string(), localeId)) return impl;
    return cachedImpl("UTC", localeId);
}

std::string systemLocaleId() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

}  // namespace

Calendar::Calendar(std::string_view timeZoneId, std::string_view localeId)
    : impl_(cachedImpl(timeZoneId, localeId)) {
    if (!impl_) throw UnknownTimeZone("unknown time zone: " + std::string(timeZoneId));
}

Calendar::Calendar(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Calendar Calendar::system() {
    auto impl = systemImpl(systemLocaleId());
    if (!impl) impl = cachedImpl("UTC", "C");  // only if ICU has no data at all
    return Calendar(std::move(impl));
}

const std::string& Calendar::timeZoneId() const {
    return impl_->zoneId;
}
const std::string& Calendar::localeId() const {
    return impl_->localeId;
}
int Calendar::firstWeekday() const {
    return impl_->firstWeekday;
}

DateComponents Calendar::components(Date date) const {
    const int64_t local = impl_->localSeconds(date);
    const int64_t days = floorDiv(local, kSecondsPerDay);
    const int64_t secondOfDay = local - days * kSecondsPerDay;
    const Civil civil = civilFromDays(days);
    DateComponents out;
    out.year = static_cast<int>(civil.year);
    out.month = civil.month;
    out.day = civil.day;
    out.hour = static_cast<int>(secondOfDay / 3600);
    out.minute = static_cast<int>(secondOfDay / 60 % 60);
    out.second = static_cast<int>(secondOfDay % 60);
    // 1970-01-01 was a Thursday (weekday 5).
    out.weekday = static_cast<int>((days % 7 + 7 + 4) % 7) + 1;
    return out;
}

int Calendar::weekday(Date date) const {
    const int64_t days = impl_->localDay(date);
    return static_cast<int>((days % 7 + 7 + 4) % 7) + 1;
}

int Calendar::year(Date date) const {
    return components(date).year;
}
int Calendar::month(Date date) const {
    return components(date).month;
}
int Calendar::day(Date date) const {
    return components(date).day;
}

int Calendar::hour(Date date) const {
    const int64_t local = impl_->localSeconds(date);
    return static_cast<int>((local - floorDiv(local, kSecondsPerDay) * kSecondsPerDay) / 3600);
}

int Calendar::minute(Date date) const {
    const int64_t local = impl_->localSeconds(date);
    return static_cast<int>((local - floorDiv(local, 3600) * 3600) / 60);
}

int Calendar::second(Date date) const {
    const int64_t local = impl_->localSeconds(date);
    return static_cast<int>(local - floorDiv(local, 60) * 60);
}

int Calendar::secondsFromGMT(Date date) const {
    double s = secondsSince1970(date);
    if (!std::isfinite(s)) s = 0;
    return static_cast<int>(impl_->offsetSeconds(s));
}

const std::array<std::string, 7>& Calendar::veryShortWeekdaySymbols() const {
    return impl_->symbols().veryShort;
}

const std::array<std::string, 7>& Calendar::shortWeekdaySymbols() const {
    return impl_->symbols().abbreviated;
}

std::optional<Date> Calendar::startOfDay(Date date) const {
    return impl_->wallTimeOnDay(date, 0, 0, 0);
}

std::optional<Date> Calendar::addingDays(int days, Date date) const {
    auto cal = Impl::work(*impl_->adding, date);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->add(UCAL_DATE, days, status);
    if (U_FAILURE(status)) return std::nullopt;
    return Impl::timeOf(*cal);
}

bool Calendar::isSameDay(Date a, Date b) const {
    return impl_->localDay(a) == impl_->localDay(b);
}

std::optional<DateInterval> Calendar::weekInterval(Date date) const {
    const auto today = startOfDay(date);
    if (!today) return std::nullopt;
    const int back = (weekday(date) - impl_->firstWeekday + 7) % 7;
    // Adding whole days keeps the wall time of the day's start; the start of that day is taken
    // again in case the day's start lies elsewhere (a gap swallowing midnight).
    const auto firstDay = addingDays(-back, *today);
    if (!firstDay) return std::nullopt;
    const auto start = startOfDay(*firstDay);
    if (!start) return std::nullopt;
    const auto nextWeek = addingDays(7, *start);
    if (!nextWeek) return std::nullopt;
    const auto end = startOfDay(*nextWeek);
    if (!end) return std::nullopt;
    return DateInterval{*start, *end};
}

std::optional<Date> Calendar::dateOnDay(Date day, int hour, int minute, int second) const {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    return impl_->wallTimeOnDay(day, hour, minute, second);
}

std::string Calendar::dayKey(Date date) const {
    const Civil civil = civilFromDays(impl_->localDay(date));
    if (civil.year < 0 || civil.year > 9999) {
        char buffer[40];
        const int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d",
                                    static_cast<long long>(civil.year), civil.month, civil.day);
        return std::string(buffer, static_cast<size_t>(n));
    }
    std::string key(10, '-');
    auto y = static_cast<int>(civil.year);
    key[0] = static_cast<char>('0' + y / 1000);
    key[1] = static_cast<char>('0' + y / 100 % 10);
    key[2] = static_cast<char>('0' + y / 10 % 10);
    key[3] = static_cast<char>('0' + y % 10);
    key[5] = static_cast<char>('0' + civil.month / 10);
    key[6] = static_cast<char>('0' + civil.month % 10);
    key[8] = static_cast<char>('0' + civil.day / 10);
    key[9] = static_cast<char>('0' + civil.day % 10);
    return key;
}

bool operator==(const Calendar& a, const Calendar& b) {
    return a.impl_ == b.impl_ ||
           (a.impl_->zoneId == b.impl_->zoneId && a.impl_->localeId == b.impl_->localeId);
}

std::string dayKey(Date date) {
    return Calendar::system().dayKey(date);
}

}  // namespace tovo
