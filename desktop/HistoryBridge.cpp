/*
 * Turns the model's recorded seconds into plain day values for a week chart and a grid, and hands
 * them to the views as Qt properties. HistoryState::of reads the model once per call and builds a
 * complete snapshot; HistoryBridge::setState compares it with the previous one, rebuilds the lists
 * that differ and then signals. A day's summary text is written only on request, from the snapshot
 * kept in the bridge. Names and date formats come from ICU through a cache per locale that all
 * callers in the process share under one lock.
 */
#include "desktop/HistoryBridge.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <string_view>

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/design/TimeFormat.h"
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"
#include "core/time/CivilDate.h"

namespace tovo::desktop {

namespace {

// What the views write in the calendar's language beyond its weekday letters.
struct LocaleTexts {
    // Entries stay empty when ICU has no symbols for the locale.
    std::array<std::string, 7> weekdayNames;  // Sunday first
    std::unique_ptr<icu::DateFormat> dayFormat;
};

// Read once per locale and kept: the model ticks every second while the panel is open.
// Formatting mutates ICU's formatter, so the lock is held through it.
template <typename Use> auto withLocaleTexts(const std::string& localeId, Use use) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<LocaleTexts>> cache;
    const std::lock_guard lock(mutex);
    // A new locale gets a null entry here, filled just below. A failed ICU lookup is kept as well,
    // so it is not tried again on later calls.
    auto& texts = cache[localeId];
    if (!texts) {
        texts = std::make_unique<LocaleTexts>();
        const icu::Locale locale(localeId.c_str());
        UErrorCode status = U_ZERO_ERROR;
        const icu::DateFormatSymbols symbols(locale, "gregorian", status);
        if (U_SUCCESS(status)) {
            int32_t count = 0;
            const icu::UnicodeString* names = symbols.getWeekdays(
                count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
            // ICU indexes them from UCAL_SUNDAY (1); index 0 is empty.
            for (int i = 0; i < 7 && names != nullptr && i + 1 < count; ++i) {
                names[i + 1].toUTF8String(texts->weekdayNames[static_cast<size_t>(i)]);
            }
        }
        // ICU calls do nothing when handed a failed status, so a failure with the weekday names
        // must not carry over to the date format.
        status = U_ZERO_ERROR;
        texts->dayFormat.reset(icu::DateFormat::createInstanceForSkeleton(
            icu::UnicodeString::fromUTF8("EEEdMMM"), locale, status));
        if (U_FAILURE(status)) {
            texts->dayFormat.reset();
        } else {
            // Days are handed over as noon UTC of their local date, so the calendar's zone,
            // which may be a POSIX rule ICU does not know, never reaches ICU.
            texts->dayFormat->setTimeZone(*icu::TimeZone::getGMT());
        }
    }
    // The lock is still held here and is not recursive: `use` must not call withLocaleTexts again,
    // nor keep a reference to the texts after it returns.
    return use(*texts);
}

std::string dayText(const std::string& localeId, int64_t civilDay) {
    // ICU counts in milliseconds: day 1 becomes 86400000 + 43200000 = 129600000, noon on 2 January
    // 1970.
    const double noon = static_cast<double>(civilDay) * 86400e3 + 12 * 3600e3;
    return withLocaleTexts(localeId, [&](LocaleTexts& texts) {
        std::string out;
        if (texts.dayFormat) {
            icu::UnicodeString formatted;
            texts.dayFormat->format(noon, formatted);
            formatted.toUTF8String(out);
        }
        return out;
    });
}

// The local date of a day key "yyyy-MM-dd", which the model computes for every day anyway.
int64_t civilDayOf(std::string_view key) {
    // Month and day are cut from the end of the key, so a year of more than four digits still
    // parses. For "2024-03-05" the year ends six characters before the end, at the first hyphen.
    int64_t year = 0;
    int month = 0;
    int day = 0;
    if (key.size() >= 10) {
        const char* end = key.data() + key.size();
        std::from_chars(key.data(), end - 6, year);
        std::from_chars(end - 5, end - 3, month);
        std::from_chars(end - 2, end, day);
    }
    return CivilDate{year, month, day}.days();
}

// The calendar's weekday of a date, 0 = Sunday.
size_t weekdayIndex(const Calendar& calendar, Date date) {
    return static_cast<size_t>(calendar.weekday(date) - 1);
}

// Lives only within one HistoryState::of call, since it refers to the model and calendar. The
// names are copied in once, so reading a day needs no lock.
struct DayReader {
    const TovoModel& model;
    const Calendar& calendar;
    Date now;
    std::string todayKey;
    std::array<std::string, 7> names;

    // The caller supplies the weekday, 0 for Sunday, and it must match the date; nothing here
    // checks it. barHeight stays 0, because it depends on the whole week.
    HistoryDay read(Date date, size_t weekday) const {
        const std::string key = calendar.dayKey(date);
        const Seconds seconds = model.history().total(key);
        HistoryDay day;
        day.date = secondsSince1970(date);
        day.civilDay = civilDayOf(key);
        day.letter = calendar.veryShortWeekdaySymbols()[weekday];
        day.weekdayName = names[weekday];
        day.seconds = seconds.count();
        day.duration = duration(seconds);
        day.level = TovoModel::heatLevel(seconds);
        day.isToday = key == todayKey;
        // Today is excluded by its key, so it never counts as future even if its date value lies
        // after `now`.
        day.isFuture = date > now && !day.isToday;
        return day;
    }
};

double sumOf(const std::vector<HistoryDay>& days) {
    return std::accumulate(days.begin(), days.end(), 0.0,
                           [](double sum, const HistoryDay& day) { return sum + day.seconds; });
}

}  // namespace

double HistoryState::barHeight(double seconds, double weekMaximum) {
    // The floor of one hour avoids dividing by zero in an empty week and keeps a week of a few
    // minutes from filling the track. With a maximum of 1800 seconds, that day reaches 1800 / 3600
    // * 46 = 23.
    const double scale = std::max(smallestScale, weekMaximum);
    const double fraction = seconds / scale;
    if (fraction >= 1) return trackHeight;
    if (seconds <= 0) return 0;
    // Any recorded time stays visible: 60 seconds in a week with a 7200 second maximum would be
    // about 0.4 high and is raised to 4.
    return std::max(fraction * trackHeight, shortestBar);
}

HistoryState HistoryState::of(const TovoModel& model, const Calendar& calendar, Date now) {
    const DayReader reader{
        .model = model,
        .calendar = calendar,
        .now = now,
        .todayKey = calendar.dayKey(now),
        .names = withLocaleTexts(calendar.localeId(),
                                 [](const LocaleTexts& texts) { return texts.weekdayNames; }),
    };
    HistoryState state;
    state.localeId = calendar.localeId();

    for (const Date date : model.weekDays()) {
        state.week.push_back(reader.read(date, weekdayIndex(calendar, date)));
    }
    // Bars need a second pass, since their scale is known only after the whole week has been read.
    double weekMaximum = 0;
    for (const HistoryDay& day : state.week)
        weekMaximum = std::max(weekMaximum, day.seconds);
    for (HistoryDay& day : state.week)
        day.barHeight = barHeight(day.seconds, weekMaximum);
    state.weekTotal = duration(sumOf(state.week));

    // Every column runs in the calendar's weekday order, so a row keeps one weekday and
    // 182 days need no weekday computation each.
    const size_t firstWeekday = static_cast<size_t>(calendar.firstWeekday() - 1);
    double gridSeconds = 0;
    for (const auto& column : TovoModel::gridColumns(now, TovoModel::gridWeeks, calendar)) {
        std::vector<HistoryDay> days;
        days.reserve(column.size());
        for (size_t row = 0; row < column.size(); ++row) {
            // With Monday first, firstWeekday is 1: row 0 gives 1 and row 6 gives (1 + 6) % 7 = 0,
            // Sunday.
            days.push_back(reader.read(column[row], (firstWeekday + row) % 7));
        }
        // The sum must be taken before the column is moved into the grid.
        gridSeconds += sumOf(days);
        state.grid.push_back(std::move(days));
    }
    state.gridTotal = duration(gridSeconds);
    if (!state.grid.empty()) {
        const auto& last = state.grid.back();
        // The last column stands for all, as the rows share their weekdays. With Monday first,
        // rows 0, 2 and 4 get letters. The limit of 7 guards the fixed array.
        for (size_t row = 0; row < last.size() && row < 7; ++row) {
            const size_t weekday = weekdayIndex(calendar, dateFromSecondsSince1970(last[row].date));
            if (weekday == 1 || weekday == 3 || weekday == 5) {
                state.rowLetters[row] = calendar.veryShortWeekdaySymbols()[weekday];
            }
        }
    }

    if (model.allTimeTotal() > Seconds{0}) state.allTime = duration(model.allTimeTotal());
    state.sessionCount = model.history().sessionCount;
    return state;
}

std::string HistoryState::daySummary(double date) const {
    for (const auto& column : grid) {
        for (const HistoryDay& day : column) {
            // Exact comparison suits the "date" value handed out with the grid; another moment of
            // the same day finds nothing. Without a formatter the date part is empty, but the
            // spaces and duration remain.
            if (day.date == date) return dayText(localeId, day.civilDay) + "  " + day.duration;
        }
    }
    return {};
}

HistoryBridge::HistoryBridge(QObject* parent) : QObject(parent) {}

int HistoryBridge::gridWeeks() const {
    return TovoModel::gridWeeks;
}

namespace {

QVariantMap mapOf(const HistoryDay& day) {
    return QVariantMap{
        {QStringLiteral("date"), day.date},
        {QStringLiteral("letter"), QString::fromStdString(day.letter)},
        {QStringLiteral("name"), QString::fromStdString(day.weekdayName)},
        {QStringLiteral("seconds"), day.seconds},
        {QStringLiteral("duration"), QString::fromStdString(day.duration)},
        {QStringLiteral("level"), day.level},
        {QStringLiteral("today"), day.isToday},
        {QStringLiteral("future"), day.isFuture},
        {QStringLiteral("height"), day.barHeight},
    };
}

// What the grid draws of a day: a tick that only adds seconds below the next heat level
// leaves the grid's drawing alone.
bool sameDrawing(const std::vector<std::vector<HistoryDay>>& a,
                 const std::vector<std::vector<HistoryDay>>& b) {
    // The four-iterator form also compares lengths, so a grid with more or fewer columns counts as
    // changed.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const HistoryDay& p, const HistoryDay& q) {
                              return p.date == q.date && p.level == q.level &&
                                     p.isToday == q.isToday && p.isFuture == q.isFuture;
                          });
    });
}

}  // namespace

void HistoryBridge::setState(const HistoryState& state) {
    if (state == state_) return;
    // All differences must be taken before state_ is overwritten below.
    const bool weekMoved = state.week != state_.week;
    const bool gridMoved =
        !sameDrawing(state.grid, state_.grid) || state.rowLetters != state_.rowLetters;
    const bool totalsMoved =
        state.weekTotal != state_.weekTotal || state.gridTotal != state_.gridTotal ||
        state.allTime != state_.allTime || state.sessionCount != state_.sessionCount;
    state_ = state;
    if (weekMoved) {
        week_.clear();
        for (const HistoryDay& day : state_.week)
            week_.append(mapOf(day));
    }
    if (gridMoved) {
        grid_.clear();
        for (const auto& column : state_.grid) {
            QVariantList days;
            for (const HistoryDay& day : column) {
                // Seconds and duration are left out on purpose: sameDrawing ignores them, so
                // copies here would go stale while the grid is not rebuilt.
                days.append(QVariantMap{{QStringLiteral("date"), day.date},
                                        {QStringLiteral("level"), day.level},
                                        {QStringLiteral("today"), day.isToday},
                                        {QStringLiteral("future"), day.isFuture}});
            }
            // The explicit QVariant keeps the column as one nested element; appending the bare
            // list would join its days onto the grid.
            grid_.append(QVariant(days));
        }
        rowLetters_.clear();
        for (const std::string& letter : state_.rowLetters) {
            rowLetters_.append(QString::fromStdString(letter));
        }
    }
    // Moves even when no other signal fires, as when only a grid day's seconds or the locale
    // changed, because either can alter a summary. Signals come last, so a slot that reads any
    // property sees the new state throughout.
    ++revision_;
    if (weekMoved) emit weekChanged();
    if (gridMoved) emit gridChanged();
    if (totalsMoved) emit totalsChanged();
    emit revisionChanged();
}

QString HistoryBridge::daySummary(double date) const {
    // Reads state_ rather than grid_, so the duration is current even when the drawn grid was left
    // alone.
    return QString::fromStdString(state_.daySummary(date));
}

}  // namespace tovo::desktop
