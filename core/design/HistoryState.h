#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/time/Date.h"

namespace tovo {

class Calendar;
class TovoModel;

// One day of the history views, as plain values.
struct HistoryDay {
    double date = 0;       // the day's start, seconds since 1970
    int64_t civilDay = 0;  // its local date, in days since 1970-01-01
    std::string letter;
    std::string weekdayName;
    double seconds = 0;
    std::string duration;
    int level = 0;
    bool isToday = false;
    bool isFuture = false;
    // The week chart's bar; 0 in the grid, which shades instead.
    double barHeight = 0;

    bool operator==(const HistoryDay&) const = default;
};

// What the history views show of the model: the current week, the grid of the last weeks,
// their totals and the all-time figure.
struct HistoryState {
    static constexpr double trackHeight = 46;
    static constexpr double shortestBar = 4;
    static constexpr double smallestScale = 3600;

    std::vector<HistoryDay> week;
    // Oldest column first, each in the calendar's weekday order.
    std::vector<std::vector<HistoryDay>> grid;
    // Monday, Wednesday and Friday named, the other rows blank.
    std::array<std::string, 7> rowLetters;
    std::string weekTotal = "0:00";
    std::string gridTotal = "0:00";
    // Empty while nothing was ever recorded.
    std::string allTime;
    int64_t sessionCount = 0;
    // The locale the hovered day's date is written in.
    std::string localeId;

    bool operator==(const HistoryState&) const = default;

    static HistoryState of(const TovoModel& model, const Calendar& calendar, Date now);
    // The bar of a day with `seconds` in a week whose fullest day has `weekMaximum`.
    static double barHeight(double seconds, double weekMaximum);
    // A grid day as the summary names it: its date in the locale's short form, two spaces
    // and its duration. Empty for a date that is not in the grid.
    [[nodiscard]] std::string daySummary(double date) const;
};

}  // namespace tovo
