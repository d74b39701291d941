#include "core/time/Calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/time/CivilDate.h"
#include "core/time/TimeZone.h"

namespace tovo {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Field questions are answered for dates within about 300,000 years of 1970; arithmetic refuses
// dates outside that span.
constexpr double kLimitSeconds = 1e13;

constexpr auto floorDiv = CivilDate::floorDiv;

bool finiteInRange(Date date) {
    const double s = secondsSince1970(date);
    return std::isfinite(s) && std::fabs(s) < kLimitSeconds;
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A locale id in the canonical form ICU gives it: "de_DE.UTF-8@euro" and "de-de" become
// "de_DE", a script is title-cased ("zh_hant_tw" becomes "zh_Hant_TW"); "", "C" and "POSIX"
// (and anything that is not a locale id) mean "en_US_POSIX".
std::string canonicalLocale(std::string_view id) {
    const auto cut = id.find_first_of(".@");
    if (cut != std::string_view::npos) id = id.substr(0, cut);
    std::vector<std::string> parts;
    std::string part;
    for (const char c : id) {
        if (c == '_' || c == '-') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    parts.push_back(part);
    const std::string& language = parts.front();
    const bool languageIsValid = language.size() >= 2 && language.size() <= 8 &&
                                 std::all_of(language.begin(), language.end(), isLetter);
    if (!languageIsValid) return "en_US_POSIX";
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string text = parts[i];
        // The language in lower case, a script title-cased, a region or variant (POSIX in
        // en_US_POSIX) in upper case.
        const bool script = text.size() == 4 && std::all_of(text.begin(), text.end(), isLetter);
        for (char& c : text)
            c = i > 0 && !script ? upper(c) : lower(c);
        if (i > 0 && script) text[0] = upper(text[0]);
        if (i > 0) out.push_back('_');
        out += text;
    }
    return out;
}

// The first day of the week for a locale, 1 = Sunday ... 7 = Saturday, from the Unicode
// consortium's week data as ICU 72 holds it: by the region, or for a locale without one by its
// language (and script) as their most likely region has it; Monday where nothing is listed.
int firstWeekdayOf(const std::string& canonicalId) {
    static const std::map<std::string_view, int> byRegion = {
        {"AG", 1}, {"AS", 1}, {"BD", 1}, {"BR", 1}, {"BS", 1}, {"BT", 1}, {"BW", 1}, {"BZ", 1},
        {"CA", 1}, {"CO", 1}, {"DM", 1}, {"DO", 1}, {"ET", 1}, {"GT", 1}, {"GU", 1}, {"HK", 1},
        {"HN", 1}, {"ID", 1}, {"IL", 1}, {"IN", 1}, {"JM", 1}, {"JP", 1}, {"KE", 1}, {"KH", 1},
        {"KR", 1}, {"LA", 1}, {"MH", 1}, {"MM", 1}, {"MO", 1}, {"MT", 1}, {"MX", 1}, {"MZ", 1},
        {"NI", 1}, {"NP", 1}, {"PA", 1}, {"PE", 1}, {"PH", 1}, {"PK", 1}, {"PR", 1}, {"PT", 1},
        {"PY", 1}, {"SA", 1}, {"SG", 1}, {"SV", 1}, {"TH", 1}, {"TT", 1}, {"TW", 1}, {"UM", 1},
        {"US", 1}, {"VE", 1}, {"VI", 1}, {"WS", 1}, {"YE", 1}, {"ZA", 1}, {"ZW", 1}, {"MV", 6},
        {"AE", 7}, {"AF", 7}, {"BH", 7}, {"DJ", 7}, {"DZ", 7}, {"EG", 7}, {"IQ", 7}, {"IR", 7},
        {"JO", 7}, {"KW", 7}, {"LY", 7}, {"OM", 7}, {"QA", 7}, {"SD", 7}, {"SY", 7},
    };
    static const std::map<std::string_view, int> byLanguage = {
        {"af", 1},      {"am", 1},       {"as", 1},  {"bgc", 1},     {"bho", 1}, {"bn", 1},
        {"brx", 1},     {"ccp", 1},      {"ceb", 1}, {"chr", 1},     {"dav", 1}, {"doi", 1},
        {"dz", 1},      {"ebu", 1},      {"en", 1},  {"fil", 1},     {"gu", 1},  {"guz", 1},
        {"haw", 1},     {"he", 1},       {"hi", 1},  {"id", 1},      {"ja", 1},  {"jv", 1},
        {"kam", 1},     {"kgp", 1},      {"ki", 1},  {"kln", 1},     {"km", 1},  {"kn", 1},
        {"ko", 1},      {"kok", 1},      {"ks", 1},  {"lkt", 1},     {"lo", 1},  {"luo", 1},
        {"luy", 1},     {"mai", 1},      {"mas", 1}, {"mer", 1},     {"mgh", 1}, {"ml", 1},
        {"mni", 1},     {"mr", 1},       {"mt", 1},  {"my", 1},      {"nd", 1},  {"ne", 1},
        {"om", 1},      {"or", 1},       {"pa", 1},  {"pt", 1},      {"qu", 1},  {"raj", 1},
        {"sa", 1},      {"saq", 1},      {"sat", 1}, {"sd", 1},      {"seh", 1}, {"sn", 1},
        {"su", 1},      {"ta", 1},       {"te", 1},  {"th", 1},      {"ti", 1},  {"ur", 1},
        {"xh", 1},      {"yrl", 1},      {"yue", 1}, {"zh_Hant", 1}, {"zu", 1},  {"ar", 7},
        {"ckb", 7},     {"fa", 7},       {"kab", 7}, {"lrc", 7},     {"mzn", 7}, {"ps", 7},
        {"uz_Arab", 7}, {"yue_Hans", 2},
    };
    std::vector<std::string_view> parts;
    std::string_view rest = canonicalId;
    while (!rest.empty()) {
        const auto underscore = rest.find('_');
        parts.push_back(rest.substr(0, underscore));
        rest =
            underscore == std::string_view::npos ? std::string_view() : rest.substr(underscore + 1);
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool region = part.size() == 2 || (part.size() == 3 && isDigit(part[0]));
        if (!region) continue;
        const auto found = byRegion.find(part);
        return found == byRegion.end() ? 2 : found->second;
    }
    if (parts.size() > 1 && parts[1].size() == 4) {
        const std::string withScript = std::string(parts[0]) + "_" + std::string(parts[1]);
        if (const auto found = byLanguage.find(withScript); found != byLanguage.end()) {
            return found->second;
        }
    }
    const auto found = byLanguage.find(parts.front());
    return found == byLanguage.end() ? 2 : found->second;
}

}  // namespace

struct Calendar::Impl {
    Impl(TimeZone timeZone, std::string locale)
        : zone(std::move(timeZone)), localeId(std::move(locale)),
          firstWeekday(firstWeekdayOf(localeId)) {}

    TimeZone zone;
    std::string localeId;
    int firstWeekday;

    [[nodiscard]] int64_t offsetSeconds(double seconds) const {
        return zone.offsetAt(static_cast<int64_t>(std::floor(seconds)));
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

    // The offsets that may be in force around a local wall time: those of the moments up to two
    // days either side of it, which covers every zone's jumps (the largest skipped a day).
    [[nodiscard]] std::vector<int32_t> offsetsAround(int64_t local) const {
        std::vector<int32_t> offsets;
        for (int64_t step = -4; step <= 4; ++step) {
            const int32_t offset = zone.offsetAt(local + step * kSecondsPerDay / 2);
            if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) {
                offsets.push_back(offset);
            }
        }
        return offsets;
    }

    // The moment at a local wall time (whole seconds): the first of two when the time repeats,
    // and the first moment after the gap when the clock skips it.
    [[nodiscard]] int64_t momentAtWallTime(int64_t local) const {
        const std::vector<int32_t> offsets = offsetsAround(local);
        std::optional<int64_t> first;
        for (const int32_t offset : offsets) {
            const int64_t moment = local - offset;
            if (zone.offsetAt(moment) == offset && (!first || moment < *first)) first = moment;
        }
        if (first) return *first;
        // In a gap: the wall clock passes `local` at the change that opens it, which lies
        // between the moments that the largest and the smallest offset would give.
        const auto [smallest, largest] = std::minmax_element(offsets.begin(), offsets.end());
        int64_t before = local - *largest;  // the wall clock there has not reached local
        int64_t after = local - *smallest + 1;
        while (after - before > 1) {
            const int64_t middle = before + (after - before) / 2;
            if (middle + zone.offsetAt(middle) > local)
                after = middle;
            else
                before = middle;
        }
        return after;
    }

    [[nodiscard]] std::optional<Date> wallTimeOnDay(Date day, int hour, int minute,
                                                    int second) const {
        if (!finiteInRange(day)) return std::nullopt;
        const int64_t local =
            localDay(day) * kSecondsPerDay + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
        return dateFromSecondsSince1970(static_cast<double>(momentAtWallTime(local)));
    }

    // The wall time of day at a moment, in seconds with their fraction.
    [[nodiscard]] double wallTimeOfDay(double seconds) const {
        const double local = seconds + static_cast<double>(offsetSeconds(seconds));
        return local - std::floor(local / kSecondsPerDay) * kSecondsPerDay;
    }

    // Whole days later keeping the wall time: the moment a day's length later, moved by the
    // change of offset when there is one; when the wall time is skipped on the new day, the
    // result lies after the gap by as much as the time lay inside it.
    [[nodiscard]] std::optional<Date> addingDays(int days, Date date) const {
        if (!finiteInRange(date)) return std::nullopt;
        const double start = secondsSince1970(date);
        const int64_t startOffset = offsetSeconds(start);
        const double startWallTime = wallTimeOfDay(start);
        const double moved = start + static_cast<double>(days) * kSecondsPerDay;
        if (!std::isfinite(moved) || std::fabs(moved) >= kLimitSeconds) return std::nullopt;
        if (wallTimeOfDay(moved) == startWallTime) return dateFromSecondsSince1970(moved);
        const int64_t movedOffset = offsetSeconds(moved);
        if (movedOffset == startOffset) return dateFromSecondsSince1970(moved);
        // A change of more than a day (a zone that skipped a date) must not move the date.
        int64_t adjustment = startOffset - movedOffset;
        adjustment =
            adjustment >= 0 ? adjustment % kSecondsPerDay : -(-adjustment % kSecondsPerDay);
        const double adjusted = moved + static_cast<double>(adjustment);
        if (adjustment < 0 && wallTimeOfDay(adjusted) != startWallTime) {
            return dateFromSecondsSince1970(moved);
        }
        return dateFromSecondsSince1970(adjusted);
    }
};

namespace {

// Calendars are built once per (zone, locale) pair as asked for and then shared: reading a
// zone file costs tens of microseconds, and a process asks for very few pairs.
std::shared_ptr<const Calendar::Impl>
cachedImpl(const std::string& key, const std::string& localeId,
           const std::function<std::optional<TimeZone>()>& zone) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<const Calendar::Impl>>
        cache;
    std::lock_guard lock(mutex);
    auto cacheKey = std::make_pair(key, localeId);
    if (auto found = cache.find(cacheKey); found != cache.end()) return found->second;
    std::shared_ptr<const Calendar::Impl> impl;
    if (auto found = zone()) {
        impl = std::make_shared<const Calendar::Impl>(std::move(*found), canonicalLocale(localeId));
    }
    cache.emplace(std::move(cacheKey), impl);  // an unknown zone is remembered as nothing
    return impl;
}

std::shared_ptr<const Calendar::Impl> namedImpl(std::string_view zoneId,
                                                const std::string& localeId) {
    const std::string id(zoneId);
    return cachedImpl(id, localeId, [&] { return TimeZone::named(id); });
}

std::shared_ptr<const Calendar::Impl> utcImpl(const std::string& localeId) {
    return cachedImpl("UTC", localeId, [] { return TimeZone::named("UTC"); });
}

// A zone file outside the zoneinfo folder, as TZ or /etc/localtime may name or be one.
std::shared_ptr<const Calendar::Impl> fileImpl(const std::string& path,
                                               const std::string& localeId) {
    return cachedImpl("file:" + path, localeId, [&] { return TimeZone::fromFile(path); });
}

std::shared_ptr<const Calendar::Impl> posixRuleImpl(const std::string& rule,
                                                    const std::string& localeId) {
    return cachedImpl("rule:" + rule, localeId, [&] { return TimeZone::fromPosixRule(rule); });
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

std::shared_ptr<const Calendar::Impl> systemImpl(const std::string& localeId) {
    if (const char* tz = std::getenv("TZ")) {
        std::string_view value(tz);
        if (value.empty()) return utcImpl(localeId);
        if (value.front() == ':') value.remove_prefix(1);
        if (!value.empty() && value.front() == '/') {
            const std::string_view zone = zoneFromPath(value);
            if (!zone.empty()) {
                if (auto impl = namedImpl(zone, localeId)) return impl;
            }
            if (auto impl = fileImpl(std::string(value), localeId)) return impl;
        } else if (!value.empty()) {
            if (auto impl = namedImpl(value, localeId)) return impl;
        }
        if (auto impl = posixRuleImpl(tz, localeId)) return impl;
        return utcImpl(localeId);
    }

    char target[4096];
    const ssize_t length = ::readlink("/etc/localtime", target, sizeof target);
    if (length > 0 && static_cast<size_t>(length) < sizeof target) {
        const std::string_view zone = zoneFromPath(std::string_view(target, size_t(length)));
        if (!zone.empty()) {
            if (auto impl = namedImpl(zone, localeId)) return impl;
        }
    }
    {
        std::ifstream file("/etc/timezone");
        std::string line;
        if (file && std::getline(file, line)) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
                line.pop_back();
            if (!line.empty()) {
                if (auto impl = namedImpl(line, localeId)) return impl;
            }
        }
    }
    if (auto impl = fileImpl("/etc/localtime", localeId)) return impl;
    return utcImpl(localeId);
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
    : impl_(namedImpl(timeZoneId, std::string(localeId))) {
    if (!impl_) throw UnknownTimeZone("unknown time zone: " + std::string(timeZoneId));
}

Calendar::Calendar(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Calendar Calendar::system() {
    return Calendar(systemImpl(systemLocaleId()));
}

const std::string& Calendar::timeZoneId() const {
    return impl_->zone.id();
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
    const CivilDate civil = CivilDate::fromDays(days);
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

std::optional<Date> Calendar::startOfDay(Date date) const {
    return impl_->wallTimeOnDay(date, 0, 0, 0);
}

std::optional<Date> Calendar::addingDays(int days, Date date) const {
    return impl_->addingDays(days, date);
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
    const CivilDate civil = CivilDate::fromDays(impl_->localDay(date));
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
           (a.impl_->zone.id() == b.impl_->zone.id() && a.impl_->localeId == b.impl_->localeId);
}

std::string dayKey(Date date) {
    return Calendar::system().dayKey(date);
}

}  // namespace tovo
