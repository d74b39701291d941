#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/time/Date.h"

namespace tovo {
class Calendar;
class TovoModel;
}  // namespace tovo

namespace tovo::desktop {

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
    std::string daySummary(double date) const;
};

// The history views' window on the model: the state as properties, each with its own change
// signal so that a tick that moves only today's total repaints only what shows it.
class HistoryBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList week READ week NOTIFY weekChanged)
    Q_PROPERTY(QVariantList grid READ grid NOTIFY gridChanged)
    Q_PROPERTY(QStringList rowLetters READ rowLetters NOTIFY gridChanged)
    Q_PROPERTY(int gridWeeks READ gridWeeks CONSTANT)
    Q_PROPERTY(QString weekTotal READ weekTotal NOTIFY totalsChanged)
    Q_PROPERTY(QString gridTotal READ gridTotal NOTIFY totalsChanged)
    Q_PROPERTY(QString allTime READ allTime NOTIFY totalsChanged)
    Q_PROPERTY(double sessionCount READ sessionCount NOTIFY totalsChanged)
    // Moves on with every change, for bindings that call daySummary().
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    explicit HistoryBridge(QObject* parent = nullptr);

    void setState(const HistoryState& state);
    const HistoryState& state() const { return state_; }

    QVariantList week() const { return week_; }
    QVariantList grid() const { return grid_; }
    QStringList rowLetters() const { return rowLetters_; }
    int gridWeeks() const;
    QString weekTotal() const { return QString::fromStdString(state_.weekTotal); }
    QString gridTotal() const { return QString::fromStdString(state_.gridTotal); }
    QString allTime() const { return QString::fromStdString(state_.allTime); }
    double sessionCount() const { return static_cast<double>(state_.sessionCount); }
    int revision() const { return revision_; }

    Q_INVOKABLE QString daySummary(double date) const;

signals:
    void weekChanged();
    void gridChanged();
    void totalsChanged();
    void revisionChanged();

private:
    HistoryState state_;
    QVariantList week_;
    QVariantList grid_;
    QStringList rowLetters_;
    int revision_ = 0;
};

}  // namespace tovo::desktop
