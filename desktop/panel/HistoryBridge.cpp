/*
 * Turns a HistoryState into the Qt lists the views bind to, rebuilding only those whose source
 * changed. setState() compares the new state with the old, stores it, refreshes the cached lists
 * and only then emits, so a slot reading any property sees one consistent state. The totals are
 * not cached: their getters convert from state_ on each read.
 */
#include "desktop/panel/HistoryBridge.h"

#include <algorithm>

#include "core/model/TovoModel.h"

namespace tovo::desktop {

HistoryBridge::HistoryBridge(QObject* parent) : QObject(parent) {}

int HistoryBridge::gridWeeks() const {
    return TovoModel::gridWeeks;
}

namespace {

// The full map, for the week's days; the grid's maps carry only the four fields that sameDrawing()
// compares.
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
    // Both ranges are given with their ends, so grids or columns of different lengths count as
    // different.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const HistoryDay& p, const HistoryDay& q) {
                              // These must stay the fields that setState() puts in the grid's
                              // maps: one drawn but not compared would go stale. A day going from
                              // 600 to 660 seconds at an unchanged level compares equal.
                              return p.date == q.date && p.level == q.level &&
                                     p.isToday == q.isToday && p.isFuture == q.isFuture;
                          });
    });
}

}  // namespace

void HistoryBridge::setState(const HistoryState& state) {
    if (state == state_) return;
    // The three flags must be taken before state_ is overwritten, or nothing would seem to have
    // moved.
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
                days.append(QVariantMap{{QStringLiteral("date"), day.date},
                                        {QStringLiteral("level"), day.level},
                                        {QStringLiteral("today"), day.isToday},
                                        {QStringLiteral("future"), day.isFuture}});
            }
            // Wrapped in a QVariant so that the column is added as one element; a bare list would
            // be joined on, flattening the grid.
            grid_.append(QVariant(days));
        }
        rowLetters_.clear();
        for (const std::string& letter : state_.rowLetters) {
            rowLetters_.append(QString::fromStdString(letter));
        }
    }
    // Moves on even when none of the three flags is set, as when only the seconds of a grid day
    // outside the week change, because daySummary() is answered from state_.
    ++revision_;
    if (weekMoved) emit weekChanged();
    if (gridMoved) emit gridChanged();
    if (totalsMoved) emit totalsChanged();
    emit revisionChanged();
}

QString HistoryBridge::daySummary(double date) const {
    return QString::fromStdString(state_.daySummary(date));
}

}  // namespace tovo::desktop
