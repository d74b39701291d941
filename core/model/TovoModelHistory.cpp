#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"

namespace tovo {

void TovoModel::accrue(Date now) {
    // A clock set back before the mark adds nothing until it passes the mark again.
    if (!mark_ || now <= *mark_) return;
    history_.add(*mark_, now, ports_.loop.calendar());
    const Seconds added = now - *mark_;
    mark_ = now;
    historyChanged();
    setSessionElapsed(sessionElapsed_ + added);
}

// Today in the history moves at midnight even when nothing is recorded (Tovo off): the views
// hear of it at the next opening or tick.
void TovoModel::noticeNewDay(Date now) {
    std::string today = todayKey(now, ports_.loop.calendar());
    if (today == shownDay_) return;
    shownDay_ = std::move(today);
    historyChanged();
}

void TovoModel::foldOldDays(Date now) {
    if (history_.foldOldDays(now, ports_.loop.calendar())) historyChanged();
}

void TovoModel::load() {
    isLoading_ = true;
    auto contents = store_.load();
    if (contents.history) history_ = std::move(*contents.history);
    if (contents.prefs) prefs_ = std::move(*contents.prefs);
    foldOldDays(ports_.loop.now());
    shownDay_ = todayKey(ports_.loop.now(), ports_.loop.calendar());
    isLoading_ = false;
}

void TovoModel::save() {
    // A failed write is silent: the state stays in memory and the next save writes it.
    const auto result = store_.save(history_, prefs_);
    if (result.keptUnreadableAs) {
        ports_.log.write("tovo: kept the unreadable store as " + result.keptUnreadableAs->string());
    }
}

void TovoModel::startTicking() {
    accrue(ports_.loop.now());
    noticeNewDay(ports_.loop.now());
    refreshPulseChannel();
    refreshLoginItem();
    ticker_ = ports_.loop.repeating(tickerInterval, Seconds{0}, [this] { tick(); });
}

void TovoModel::stopTicking() {
    ticker_.reset();
}

void TovoModel::tick() {
    accrue(ports_.loop.now());
    noticeNewDay(ports_.loop.now());
    refreshPulseChannel();
}

namespace {

// The seven days from a day's start, as the calendar's day arithmetic gives them. Where the
// zone's offset stays the same, a day is exactly 24 hours, which spares the grid a calendar
// computation per cell; a day after an offset change takes the calendar's arithmetic.
std::vector<Date> weekFrom(Date start, const Calendar& calendar) {
    std::vector<Date> days;
    days.reserve(7);
    const int offset = calendar.secondsFromGMT(start);
    for (int n = 0; n < 7; ++n) {
        const Date plain = start + Seconds{86400.0 * n};
        if (calendar.secondsFromGMT(plain) == offset) {
            days.push_back(plain);
        } else if (auto day = calendar.addingDays(n, start)) {
            days.push_back(*day);
        }
    }
    return days;
}

}  // namespace

std::vector<Date> TovoModel::weekDays() const {
    const Calendar calendar = ports_.loop.calendar();
    const auto week = calendar.weekInterval(ports_.loop.now());
    if (!week) return {};
    return weekFrom(week->start, calendar);
}

std::vector<std::vector<Date>> TovoModel::gridColumns(Date endingIn, int weeks,
                                                      const Calendar& calendar) {
    if (weeks <= 0) return {};
    const auto week = calendar.weekInterval(endingIn);
    if (!week) return {};
    std::vector<std::vector<Date>> columns;
    columns.reserve(static_cast<size_t>(weeks));
    for (int k = -(weeks - 1); k <= 0; ++k) {
        if (auto start = calendar.addingDays(7 * k, week->start)) {
            columns.push_back(weekFrom(*start, calendar));
        }
    }
    return columns;
}

Seconds TovoModel::total(Date day) const {
    return total(day, ports_.loop.calendar());
}

Seconds TovoModel::total(Date day, const Calendar& calendar) const {
    return history_.total(calendar.dayKey(day));
}

int TovoModel::heatLevel(Seconds seconds) {
    const double hours = seconds.count() / 3600;
    if (hours < 0.05) return 0;
    if (hours < 2) return 1;
    if (hours < 4) return 2;
    if (hours < 6) return 3;
    return 4;
}

}  // namespace tovo
