/*
 * Answers how far local time is from UTC at a given moment, using compiled zone files, POSIX rules
 * or a fixed zero offset. A zone file is read front to back into a table of transitions plus an
 * optional rule for the time after them; a bare POSIX rule fills in the rule and leaves the table
 * empty. Lookups search the table first and fall through to the rule, which works out the changes
 * of the surrounding years afresh at each call. Malformed input yields no zone at all rather than
 * a partly filled one.
 */
#include "core/time/TimeZone.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/time/CivilDate.h"

namespace tovo {

namespace {

constexpr int64_t secondsPerDay = 86400;
constexpr const char* zoneinfoFolder = "/usr/share/zoneinfo/";
// Zone files are a few kilobytes; anything far larger is not one.
constexpr off_t largestZoneFile = 1 << 20;

constexpr auto floorDiv = CivilDate::floorDiv;

constexpr int64_t daysFromCivil(int64_t year, int month, int day) {
    return CivilDate{year, month, day}.days();
}

constexpr int64_t yearOfDays(int64_t days) {
    return CivilDate::fromDays(days).year;
}

constexpr bool isLeap(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int monthLength(int64_t year, int month) {
    constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table directly.
    return month == 2 && isLeap(year) ? 29 : lengths[static_cast<size_t>(month - 1)];
}

// The day of a year on which a daylight saving change happens, and the wall time of day (in
// the time then in force) at which it does.
struct ChangeDay {
    enum class Kind { monthWeekDay, julianWithoutLeapDay, zeroBasedDayOfYear };
    Kind kind = Kind::monthWeekDay;
    int month = 0;    // Mm.w.d: 1 ... 12
    int week = 0;     // 1 ... 5, 5 being the last
    int weekday = 0;  // 0 = Sunday
    int dayOfYear = 0;
    // 02:00, the POSIX default when a rule gives no time. It may be negative or exceed a day,
    // which moves the change to a neighbouring date.
    int64_t secondOfDay = 7200;

    // Days since 1970 of this change in a year.
    [[nodiscard]] int64_t dayIn(int64_t year) const {
        switch (kind) {
        case Kind::julianWithoutLeapDay: {
            // Day n of a year counted without 29 February.
            const int64_t n = dayOfYear + (isLeap(year) && dayOfYear >= 60 ? 1 : 0);
            return daysFromCivil(year, 1, 1) + n - 1;
        }
        case Kind::zeroBasedDayOfYear:
            return daysFromCivil(year, 1, 1) + dayOfYear;
        case Kind::monthWeekDay:
            break;
        }
        const int64_t first = daysFromCivil(year, month, 1);
        // The inner sum keeps the remainder non-negative for days before 1970, and the 4 makes day
        // 0 a Thursday when Sunday is 0.
        const int firstWeekday = static_cast<int>(((first % 7) + 7 + 4) % 7);  // 1970-01-01: Thu
        int day = 1 + (weekday - firstWeekday + 7) % 7 + (week - 1) * 7;
        // Week 5 can overshoot the month by at most one week, so a single step back is enough. For
        // the last Sunday of October 2024, which began on a Tuesday, the day is 1 + 5 + 28 = 34,
        // and so the 27th.
        if (day > monthLength(year, month)) day -= 7;
        return first + day - 1;
    }
};

// A POSIX TZ rule: a standard offset, and optionally a daylight offset with the days it starts
// and ends. Offsets are seconds east of UTC.
struct PosixRule {
    // Local time is UTC plus this value, the opposite of the sign used in the rule's text.
    int32_t standard = 0;
    std::optional<int32_t> daylight;
    ChangeDay start;
    ChangeDay end;

    [[nodiscard]] int32_t offsetAt(int64_t t) const {
        if (!daylight) return standard;
        // The latest change at or before t decides; the neighbouring years are looked at since
        // a change may fall on the other side of the turn of the year in UTC.
        const int64_t year = yearOfDays(floorDiv(t + standard, secondsPerDay));
        std::optional<int64_t> latest;
        int32_t offset = standard;
        for (int64_t y = year - 1; y <= year + 1; ++y) {
            // Each change happens at a wall time of the time in force before it.
            const int64_t begins = start.dayIn(y) * secondsPerDay + start.secondOfDay - standard;
            const int64_t ends = end.dayIn(y) * secondsPerDay + end.secondOfDay - *daylight;
            for (const auto& [at, after] :
                 {std::pair{begins, *daylight}, std::pair{ends, standard}}) {
                // On a tie the change examined later wins. In "EST5EDT,0/0,J365/25" the end in one
                // year and the start in the next are the same moment; the start is seen later, so
                // daylight time never lapses.
                if (at <= t && (!latest || at >= *latest)) {
                    latest = at;
                    offset = after;
                }
            }
        }
        return offset;
    }
};

// A recursive descent parser with one cursor that moves only forward. A failed step may leave the
// cursor part way through the text, so the callers give up on the whole rule instead of trying
// another reading.
class PosixRuleParser {
public:
    explicit PosixRuleParser(std::string_view text) : text_(text) {}

    std::optional<PosixRule> parse() {
        PosixRule rule;
        if (!name()) return std::nullopt;
        const auto west = clockTime(24);
        if (!west) return std::nullopt;
        // POSIX counts hours west of Greenwich as positive, so "CET-1" becomes +3600 here.
        rule.standard = -*west;
        if (done()) return rule;
        if (!name()) return std::nullopt;
        // Daylight time is one hour ahead of standard unless the rule states its own offset.
        rule.daylight = rule.standard + 3600;
        if (!done() && peek() != ',') {
            const auto daylightWest = clockTime(24);
            if (!daylightWest) return std::nullopt;
            rule.daylight = -*daylightWest;
        }
        // POSIX's example rule, for a zone that names daylight time but no rule.
        rule.start = {ChangeDay::Kind::monthWeekDay, 3, 2, 0, 0, 7200};
        rule.end = {ChangeDay::Kind::monthWeekDay, 11, 1, 0, 0, 7200};
        if (!done()) {
            // The evaluation order is the grammar: each part consumes its text before the next is
            // tried, and anything left over rejects the rule.
            if (!eat(',') || !change(rule.start) || !eat(',') || !change(rule.end) || !done()) {
                return std::nullopt;
            }
        }
        // With equal offsets the change days make no difference, so the zone is treated as having
        // no daylight time.
        if (*rule.daylight == rule.standard) rule.daylight.reset();
        return rule;
    }

private:
    std::string_view text_;
    size_t at_ = 0;

    [[nodiscard]] bool done() const { return at_ >= text_.size(); }
    // The zero character at the end matches none of the expected characters, so eat() and the
    // comparisons fail there without a separate end check.
    [[nodiscard]] char peek() const { return done() ? '\0' : text_[at_]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }

    // Stops after maxDigits even when more digits follow; those are left for the next step, which
    // then usually finds the wrong character. The callers ask for at most three digits, so the
    // value cannot overflow.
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
        // The bracketed form allows names with digits and signs, as in "<+03>-3"; the brackets
        // must hold at least three characters.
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
        // Fewer than three letters is no name. This also rejects empty text, since nothing is
        // consumed.
        return at_ - begin >= 3;
    }

    // [+-]hh[:mm[:ss]] in seconds, hours 0 ... maxHours.
    std::optional<int32_t> clockTime(int maxHours) {
        int sign = 1;
        if (eat('-'))
            sign = -1;
        else
            eat('+');
        // Three digits are read so that hours up to 167 fit; the limit for the use at hand is
        // checked right after.
        const auto hours = number(3);
        if (!hours || *hours > maxHours) return std::nullopt;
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
        // The sign covers the whole value: "-1:30" is -5400, not -3600 + 1800.
        return sign * seconds;
    }

    bool change(ChangeDay& out) {
        if (eat('M')) {
            const auto month = number(2);
            if (!month || *month < 1 || *month > 12 || !eat('.')) return false;
            const auto week = number(1);
            if (!week || *week < 1 || *week > 5 || !eat('.')) return false;
            const auto day = number(1);
            if (!day || *day > 6) return false;
            // Assigning the whole struct also resets the time to 02:00, so the "/time" part has to
            // be read after this.
            out = {ChangeDay::Kind::monthWeekDay, *month, *week, *day, 0, 7200};
        } else if (eat('J')) {
            const auto julian = number(3);
            if (!julian || *julian < 1 || *julian > 365) return false;
            out = {ChangeDay::Kind::julianWithoutLeapDay, 0, 0, 0, *julian, 7200};
        } else {
            const auto day = number(3);
            if (!day || *day > 365) return false;
            out = {ChangeDay::Kind::zeroBasedDayOfYear, 0, 0, 0, *day, 7200};
        }
        // Zone files may give times from -167 to 167 hours (for example "M3.5.0/-1").
        if (eat('/')) {
            const auto time = clockTime(167);
            if (!time) return false;
            out.secondOfDay = *time;
        }
        return true;
    }
};

// Reads big-endian integers from a TZif file, refusing to run past its end.
class TZifReader {
public:
    explicit TZifReader(std::string_view bytes) : bytes_(bytes) {}

    [[nodiscard]] size_t position() const { return at_; }
    bool skip(size_t count) {
        // at_ never exceeds the size, so the subtraction cannot wrap, whereas at_ + count could
        // for a huge count taken from a file.
        if (count > bytes_.size() - at_) return false;
        at_ += count;
        return true;
    }
    template <class Integer> std::optional<Integer> read() {
        if (sizeof(Integer) > bytes_.size() - at_) return std::nullopt;
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(Integer); ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes_[at_ + i]);
        }
        at_ += sizeof(Integer);
        // Narrowing the unsigned value restores the sign: four 0xFF bytes read as int32_t give -1.
        return static_cast<Integer>(value);
    }
    [[nodiscard]] std::string_view rest() const { return bytes_.substr(at_); }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

struct TZifCounts {
    uint32_t isUT = 0, isStandard = 0, leaps = 0, transitions = 0, types = 0, characters = 0;
};

std::optional<std::pair<char, TZifCounts>> readHeader(TZifReader& reader) {
    const auto magic = reader.read<uint32_t>();
    if (!magic || *magic != 0x545A6966) return std::nullopt;  // "TZif"
    const auto version = reader.read<uint8_t>();
    if (!version || !reader.skip(15)) return std::nullopt;
    TZifCounts counts;
    // The fields are listed in the order in which the file stores them; changing it would assign
    // the counts wrongly.
    for (uint32_t* field : {&counts.isUT, &counts.isStandard, &counts.leaps, &counts.transitions,
                            &counts.types, &counts.characters}) {
        const auto value = reader.read<uint32_t>();
        if (!value) return std::nullopt;
        *field = *value;
    }
    // At least one type is needed, as the first one supplies the offset before any transition.
    if (counts.types == 0) return std::nullopt;
    return std::pair{static_cast<char>(*version), counts};
}

size_t bodySize(const TZifCounts& counts, size_t timeSize) {
    // Each transition takes a time and a one-byte type index, each type six bytes, and each leap
    // second a time and a four-byte correction. Widening to size_t comes before the
    // multiplication.
    return size_t{counts.transitions} * (timeSize + 1) + size_t{counts.types} * 6 +
           counts.characters + size_t{counts.leaps} * (timeSize + 4) + counts.isStandard +
           counts.isUT;
}

bool plainZoneName(std::string_view id) {
    // A leading slash would make the id an absolute path, and a trailing one would name a folder.
    if (id.empty() || id.size() > 255 || id.front() == '/' || id.back() == '/') return false;
    for (const char c : id) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' ||
                             c == '+' || c == '.';
        if (!allowed) return false;
    }
    // No component may climb out of the folder or name it.
    std::string_view rest = id;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // An empty part comes from a doubled slash, as in "Europe//Berlin".
        if (part.empty() || part == "." || part == "..") return false;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return true;
}

// The bytes of a regular file of zone-file size. Anything else (a folder, a device, a pipe that
// would block, a huge file) is no zone.
std::optional<std::string> fileContents(const std::string& path) {
    // O_NONBLOCK keeps the open itself from waiting when the path is a pipe without a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    // Checking the open descriptor rather than the path ensures that the file examined is the one
    // then read.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        status.st_size <= largestZoneFile) {
        std::string read(static_cast<size_t>(status.st_size), '\0');
        size_t filled = 0;
        while (filled < read.size()) {
            const ssize_t count = ::read(fd, read.data() + filled, read.size() - filled);
            // A signal may interrupt the read before any bytes arrive; that is no failure, so the
            // read is repeated.
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            filled += static_cast<size_t>(count);
        }
        // A file that shrank or failed part way leaves the buffer short, and its contents are
        // dropped.
        if (filled == read.size()) bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

// transitions and offsets run in parallel: offsets[i] holds from transitions[i] until the next
// one, so both must have the same length.
struct TimeZone::Data {
    std::string id;
    std::vector<int64_t> transitions;  // ascending
    std::vector<int32_t> offsets;      // in force from each transition on
    int32_t initialOffset = 0;         // before the first transition
    std::optional<PosixRule> rule;     // after the last transition, when the file gives one

    [[nodiscard]] int32_t offsetAt(int64_t t) const {
        // Finds the first transition after t, so a moment exactly at a transition already has the
        // new offset.
        const auto next = std::upper_bound(transitions.begin(), transitions.end(), t);
        // This test has to come before the next: in a zone made from a POSIX rule the table is
        // empty, begin and end coincide, and the rule must win over the initial offset.
        if (next == transitions.end() && rule) return rule->offsetAt(t);
        if (next == transitions.begin()) return initialOffset;
        return offsets[static_cast<size_t>(std::distance(transitions.begin(), next) - 1)];
    }
};

std::optional<TimeZone> TimeZone::fromTZif(std::string_view id, std::string_view bytes) {
    TZifReader reader(bytes);
    auto header = readHeader(reader);
    if (!header) return std::nullopt;
    size_t timeSize = 4;
    // The version is an ASCII digit, or a zero byte in version 1, which has only the block with
    // 32-bit times.
    if (header->first >= '2') {
        // Version 2 and later repeat the data with 64-bit times, followed by a rule.
        if (!reader.skip(bodySize(header->second, 4))) return std::nullopt;
        // The second block has a header with its own counts; those of the first served only to
        // skip it.
        header = readHeader(reader);
        if (!header) return std::nullopt;
        timeSize = 8;
    }
    const TZifCounts counts = header->second;
    auto data = std::make_shared<Data>();
    data->id = std::string(id);
    for (uint32_t i = 0; i < counts.transitions; ++i) {
        const auto time =
            timeSize == 8 ? reader.read<int64_t>() : std::optional<int64_t>(reader.read<int32_t>());
        // Times must rise strictly, because the lookup is a binary search.
        if (!time || (!data->transitions.empty() && *time <= data->transitions.back())) {
            return std::nullopt;
        }
        data->transitions.push_back(*time);
    }
    std::vector<uint8_t> typeOfTransition;
    for (uint32_t i = 0; i < counts.transitions; ++i) {
        const auto type = reader.read<uint8_t>();
        // Checked here because the index is used on typeOffsets below without another check.
        if (!type || *type >= counts.types) return std::nullopt;
        typeOfTransition.push_back(*type);
    }
    std::vector<int32_t> typeOffsets;
    for (uint32_t i = 0; i < counts.types; ++i) {
        const auto offset = reader.read<int32_t>();
        // The two bytes skipped are the daylight flag and the abbreviation index, which the offset
        // lookup does not need.
        if (!offset || *offset <= -secondsPerDay || *offset >= secondsPerDay || !reader.skip(2)) {
            return std::nullopt;
        }
        typeOffsets.push_back(*offset);
    }
    // The file stores the type indices before the types themselves, so they can be resolved only
    // now.
    for (const uint8_t type : typeOfTransition)
        data->offsets.push_back(typeOffsets[type]);
    data->initialOffset = typeOffsets.front();
    // These parts are not used, but must be passed over exactly for the reader to stand at the
    // footer.
    if (!reader.skip(counts.characters + size_t{counts.leaps} * (timeSize + 4) + counts.isStandard +
                     counts.isUT)) {
        return std::nullopt;
    }
    if (timeSize == 8) {
        // "\n" rule "\n"; an empty rule keeps the last offset.
        const std::string_view footer = reader.rest();
        if (footer.size() < 2 || footer.front() != '\n') return std::nullopt;
        const auto close = footer.find('\n', 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view ruleText = footer.substr(1, close - 1);
        if (!ruleText.empty()) {
            data->rule = PosixRuleParser(ruleText).parse();
            // A rule that cannot be parsed rejects the file, since keeping the last offset instead
            // would give wrong times after the final transition.
            if (!data->rule) return std::nullopt;
        }
    }
    return TimeZone(std::move(data));
}

std::optional<TimeZone> TimeZone::fromFile(const std::string& path) {
    const auto bytes = fileContents(path);
    if (!bytes) return std::nullopt;
    // The path serves as the zone's id.
    return fromTZif(path, *bytes);
}

std::optional<TimeZone> TimeZone::fromPosixRule(std::string_view rule) {
    auto parsed = PosixRuleParser(rule).parse();
    if (!parsed) return std::nullopt;
    auto data = std::make_shared<Data>();
    data->id = std::string(rule);
    data->initialOffset = parsed->standard;
    data->rule = parsed;
    return TimeZone(std::move(data));
}

TimeZone TimeZone::utc() {
    auto data = std::make_shared<Data>();
    // The default members do the rest: no transitions, no rule and an initial offset of 0.
    data->id = "UTC";
    return TimeZone(std::move(data));
}

std::optional<TimeZone> TimeZone::named(std::string_view id) {
    // Must come before the id is joined to the folder name, since the result is opened as a path.
    if (!plainZoneName(id)) return std::nullopt;
    if (const auto bytes = fileContents(zoneinfoFolder + std::string(id))) {
        // A file that exists but does not parse gives nothing, even for "UTC"; the fallback below
        // applies only when no contents could be read.
        return fromTZif(id, *bytes);
    }
    // Lets these ids work on a system without zoneinfo files.
    for (const std::string_view universal : {"UTC", "Etc/UTC", "GMT", "Etc/GMT"}) {
        if (id == universal) {
            auto data = std::make_shared<Data>();
            data->id = std::string(id);
            return TimeZone(std::move(data));
        }
    }
    return std::nullopt;
}

const std::string& TimeZone::id() const {
    return data_->id;
}

int32_t TimeZone::offsetAt(int64_t secondsSince1970) const {
    // Beyond about three million years from 1970 the rules' date arithmetic would overflow;
    // the offset there is the one at that limit.
    constexpr int64_t limit = 100'000'000'000'000;
    // Both ends are limited, since the rules also apply to moments far before 1970 when the table
    // is empty.
    return data_->offsetAt(std::clamp(secondsSince1970, -limit, limit));
}

}  // namespace tovo
