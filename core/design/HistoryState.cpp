/*
 * Turns the model's recorded totals into plain values for the week chart and the grid. One reader
 * builds the days of both, looking up each total by its day key; the week then gets bar heights,
 * the grid its row letters. Totals are summed from the seconds and formatted once at the end.
 */
#include "core/design/HistoryState.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string_view>

#include "core/design/LocaleTexts.h"
#include "core/design/TimeFormat.h"
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"
#include "core/time/CivilDate.h"

namespace tovo {

namespace {

// The local date of a day key "yyyy-MM-dd", which the model computes for every day anyway.
int64_t civilDayOf(std::string_view key) {
    // Parsed from the end, so a year of more than four digits still fits: in "2024-06-10" the last
    // two characters are the day, the two before the dash the month, and the rest the year.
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

// Holds what is the same for all days, so that today's key and the weekday names are fetched once.
// It keeps references to the model and calendar and must not outlive them.
struct DayReader {
    const TovoModel& model;
    const Calendar& calendar;
    Date now;
    std::string todayKey;
    std::array<std::string, 7> names;

    [[nodiscard]] HistoryDay read(Date date, size_t weekday) const {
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
        // Today is excluded by its key, whatever its date value is relative to now.
        day.isFuture = date > now && !day.isToday;
        return day;
    }
};

double sumOf(const std::vector<HistoryDay>& days) {
    return std::accumulate(days.begin(), days.end(), 0.0,
                           [](double sum, const HistoryDay& day) { return sum + day.seconds; });
}

}  // namespace

// The scale is at least an hour, so a quiet week does not fill the track: with a maximum of 1800
// seconds, a day of 1800 gets 23 of 46. With a maximum of 7200, a day of 360 would get 2.3 and is
// raised to 4, so that it stays visible.
double HistoryState::barHeight(double seconds, double weekMaximum) {
    const double scale = std::max(smallestScale, weekMaximum);
    const double fraction = seconds / scale;
    if (fraction >= 1) return trackHeight;
    if (seconds <= 0) return 0;
    return std::max(fraction * trackHeight, shortestBar);
}

HistoryState HistoryState::of(const TovoModel& model, const Calendar& calendar, Date now) {
    const DayReader reader{
        .model = model,
        .calendar = calendar,
        .now = now,
        .todayKey = calendar.dayKey(now),
        .names = LocaleTexts::weekdayNames(calendar.localeId()),
    };
    HistoryState state;
    state.localeId = calendar.localeId();

    for (const Date date : model.weekDays()) {
        state.week.push_back(reader.read(date, weekdayIndex(calendar, date)));
    }
    double weekMaximum = 0;
    for (const HistoryDay& day : state.week)
        weekMaximum = std::max(weekMaximum, day.seconds);
    // Needs a second pass, since the fullest day is known only after the whole week was read.
    for (HistoryDay& day : state.week)
        day.barHeight = barHeight(day.seconds, weekMaximum);
    state.weekTotal = duration(sumOf(state.week));

    // Every column runs in the calendar's weekday order, so a row keeps one weekday and
    // 182 days need no weekday computation each.
    const auto firstWeekday = static_cast<size_t>(calendar.firstWeekday() - 1);
    double gridSeconds = 0;
    for (const auto& column : TovoModel::gridColumns(now, TovoModel::gridWeeks, calendar)) {
        std::vector<HistoryDay> days;
        days.reserve(column.size());
        for (size_t row = 0; row < column.size(); ++row) {
            // Wraps past Saturday: with Monday first (1), row 6 gives 7 % 7 = 0, Sunday.
            days.push_back(reader.read(column[row], (firstWeekday + row) % 7));
        }
        gridSeconds += sumOf(days);
        state.grid.push_back(std::move(days));
    }
    state.gridTotal = duration(gridSeconds);
    if (!state.grid.empty()) {
        const auto& last = state.grid.back();
        // The last column stands for all of them, as they share one weekday order. Starting on
        // Monday, rows 0, 2 and 4 get letters; starting on Sunday, rows 1, 3 and 5.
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

// Dates are compared exactly, so pass the date of a grid day itself; a later moment of the same
// day finds nothing.
std::string HistoryState::daySummary(double date) const {
    for (const auto& column : grid) {
        for (const HistoryDay& day : column) {
            if (day.date == date)
                return LocaleTexts::day(localeId, day.civilDay) + "  " + day.duration;
        }
    }
    return {};
}

}  // namespace tovo
