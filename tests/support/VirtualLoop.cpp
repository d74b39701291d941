/*
 * Keeps two virtual clocks, wall_ and monotonic_, and runs stored callbacks against them. Arming a
 * timer, adding a watch or posting work just stores the callback; advance and drain run them.
 * advance drains first, then repeatedly takes the earliest timer due by its target, moves both
 * clocks to that moment, runs the action and drains again. Timers and watches draw ids from one
 * counter, and the Registration handed back uses its id to erase the entry.
 */
#include "support/VirtualLoop.h"

#include <algorithm>
#include <memory>
#include <poll.h>
#include <stdexcept>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace tovo::test {

VirtualLoop::VirtualLoop(Date wallClock, std::string timeZone, std::string locale)
    : wall_(wallClock), timeZone_(std::move(timeZone)), locale_(std::move(locale)) {}

void VirtualLoop::post(std::function<void()> work) {
    posted_.push_back(std::move(work));
}

Registration VirtualLoop::repeating(Seconds interval, Seconds tolerance,
                                    std::function<void()> action) {
    // The interval must be positive, because fire adds it to the due moment until that passes the
    // clock.
    const auto id = nextId_++;
    // The first firing is one whole interval away: armed at monotonic 100 with 60 s, it is due at
    // 160.
    timers_.emplace(id,
                    Timer{PendingTimer::Kind::repeating, interval, tolerance, monotonic_ + interval,
                          Date{}, std::make_shared<std::function<void()>>(std::move(action))});
    return cancellation(id);
}

Registration VirtualLoop::at(Date date, Seconds tolerance, std::function<void()> action) {
    const auto id = nextId_++;
    // The zero interval and monotonic due are placeholders; firingMoment and fire branch on the
    // kind before reading them.
    timers_.emplace(id, Timer{PendingTimer::Kind::at, Seconds{0}, tolerance, Seconds{0}, date,
                              std::make_shared<std::function<void()>>(std::move(action))});
    return cancellation(id);
}

Registration VirtualLoop::cancellation(std::uint64_t id) {
    // Ids are not reused, so cancelling a one-shot timer that has already fired erases nothing and
    // cannot hit a newer one.
    return Registration([weak = std::weak_ptr<VirtualLoop*>(self_), id] {
        if (auto loop = weak.lock()) (*loop)->timers_.erase(id);
    });
}

Registration VirtualLoop::watchReadable(int fd, std::function<void()> onReadable) {
    return addWatch(fd, POLLIN, std::move(onReadable));
}

Registration VirtualLoop::watchWritable(int fd, std::function<void()> onWritable) {
    return addWatch(fd, POLLOUT, std::move(onWritable));
}

Registration VirtualLoop::addWatch(int fd, short events, std::function<void()> action) {
    // A negative descriptor stores no watch and gives an empty registration.
    if (fd < 0) return {};
    const auto id = nextId_++;
    watches_.emplace(id,
                     Watch{fd, events, std::make_shared<std::function<void()>>(std::move(action))});
    return Registration([weak = std::weak_ptr<VirtualLoop*>(self_), id] {
        if (auto loop = weak.lock()) (*loop)->watches_.erase(id);
    });
}

void VirtualLoop::runPosted() {
    while (!posted_.empty()) {
        // Taken off the queue before it runs, since the work may itself post more or drain.
        auto work = std::move(posted_.front());
        posted_.pop_front();
        work();
    }
}

// One pass over the watches; whether any action ran.
bool VirtualLoop::runReadyWatches() {
    // Ids are gathered before actions run, because an action may add or erase watches while the
    // map is being walked.
    std::vector<std::uint64_t> ready;
    for (const auto& [id, watch] : watches_) {
        pollfd descriptor{watch.fd, watch.events, 0};
        // The zero timeout makes poll return at once. Hang-ups and errors also count as ready,
        // since poll reports them unasked.
        if (::poll(&descriptor, 1, 0) > 0) ready.push_back(id);
    }
    for (const auto id : ready) {
        const auto it = watches_.find(id);
        if (it == watches_.end()) continue;  // cancelled by an earlier action
        // This shared copy keeps the callable alive if it cancels its own watch.
        const auto action = it->second.action;
        (*action)();
    }
    return !ready.empty();
}

void VirtualLoop::drain() {
    // A level-triggered watch whose action leaves its descriptor ready would never end.
    constexpr int mostPasses = 1000;
    runPosted();
    for (int pass = 0; pass < mostPasses && runReadyWatches(); ++pass)
        runPosted();
}

Seconds VirtualLoop::firingMoment(const Timer& timer) const {
    // Late firing uses the whole tolerance: due at 160 with 5 s tolerance, the timer fires at 165.
    const Seconds slack = firing_ == Firing::late ? timer.tolerance : Seconds{0};
    if (timer.kind == PendingTimer::Kind::repeating) return timer.monotonicDue + slack;
    // While awake both clocks run together, so a wall-clock date maps onto the monotonic
    // clock from where the two stand now; a date already passed fires at once.
    return monotonic_ + std::max(Seconds{0}, timer.wallDue - wall_ + slack);
}

std::optional<std::uint64_t> VirtualLoop::nextFiring(Seconds until) const {
    std::optional<std::uint64_t> next;
    Seconds nextMoment{};
    for (const auto& [id, timer] : timers_) {
        const Seconds moment = firingMoment(timer);
        // The bound is inclusive, which lets advance with zero duration fire what is due right
        // now.
        if (moment > until) continue;
        if (!next || moment < nextMoment) {
            next = id;
            nextMoment = moment;
        }
    }
    return next;
}

void VirtualLoop::fire(std::uint64_t id) {
    auto it = timers_.find(id);
    const Seconds moment = firingMoment(it->second);
    // Clocks never move back here; a timer whose moment has passed fires at the present one.
    if (moment > monotonic_) {
        wall_ += moment - monotonic_;
        monotonic_ = moment;
    }
    // The action may cancel its own timer, so it runs from a copy that outlives the entry.
    auto action = it->second.action;
    // A one-shot entry goes before its action runs, so pending no longer lists it. A repeating one
    // due at 160 with a 60 s interval, fired at 165, is next due at 220, not 225.
    if (it->second.kind == PendingTimer::Kind::at) {
        timers_.erase(it);
    } else {
        // Later firings stay on the interval grid, however late this one was.
        while (it->second.monotonicDue <= monotonic_)
            it->second.monotonicDue += it->second.interval;
    }
    (*action)();
}

void VirtualLoop::advance(Seconds duration) {
    if (duration < Seconds{0}) throw std::invalid_argument("virtual time only runs forward");
    const Seconds target = monotonic_ + duration;
    drain();
    // Asked afresh after each firing, as actions may arm or cancel timers and one timer may come
    // due several times.
    while (auto id = nextFiring(target)) {
        fire(*id);
        drain();
    }
    // Adding the remainder, not assigning a date, keeps a wall-clock jump made by an action.
    wall_ += target - monotonic_;
    monotonic_ = target;
}

void VirtualLoop::advanceTo(Date date) {
    advance(date - wall_);
}

std::vector<VirtualLoop::PendingTimer> VirtualLoop::pending() const {
    std::vector<std::pair<Seconds, PendingTimer>> timers;
    for (const auto& [id, timer] : timers_) {
        // A repeating timer's due is translated to the wall clock: at 12:00:00 and monotonic 100,
        // a due of 160 reads 12:01:00.
        const Date due = timer.kind == PendingTimer::Kind::at
                             ? timer.wallDue
                             : wall_ + (timer.monotonicDue - monotonic_);
        timers.push_back(
            {firingMoment(timer), PendingTimer{timer.kind, timer.interval, timer.tolerance, due}});
    }
    std::stable_sort(timers.begin(), timers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PendingTimer> result;
    for (auto& [moment, timer] : timers)
        result.push_back(timer);
    return result;
}

Calendar VirtualLoop::calendar() const {
    return Calendar(timeZone_, locale_);
}

Date localDate(const std::string& timeZone, int year, int month, int day, int hour, int minute,
               int second) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)), status);
    if (U_FAILURE(status)) throw std::runtime_error("no calendar for " + timeZone);
    // Clearing drops the current time the calendar was built with, including its milliseconds.
    calendar.clear();
    // ICU counts months from 0, so March is passed as 2.
    calendar.set(year, month - 1, day, hour, minute, second);
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) throw std::runtime_error("no such local time in " + timeZone);
    return Date{Seconds{millis / 1000.0}};
}

}  // namespace tovo::test
