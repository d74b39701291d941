#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/MainLoop.h"
#include "core/time/Calendar.h"

namespace tovo::test {

// The main loop and its clocks in virtual time. Two clocks run side by side: a monotonic one,
// which repeating timers follow and which stops while the machine sleeps, and the wall clock,
// which now() reports, at() timers follow, and which a test may set, jump and let run on
// while asleep. Nothing happens until the test advances time or drains the posted work.
class VirtualLoop final : public MainLoop {
public:
    // Where within its tolerance a timer fires.
    enum class Firing { onTime, late };

    struct PendingTimer {
        enum class Kind { repeating, at };
        Kind kind;
        Seconds interval;  // repeating only
        Seconds tolerance;
        Date due;  // the wall-clock moment of the next firing, on time
        bool operator==(const PendingTimer&) const = default;
    };

    VirtualLoop(Date wallClock, std::string timeZone, std::string locale = "en_US_POSIX");

    Date now() const override { return wall_; }
    Calendar calendar() const override;
    void post(std::function<void()> work) override;
    Registration repeating(Seconds interval, Seconds tolerance,
                           std::function<void()> action) override;
    Registration at(Date date, Seconds tolerance, std::function<void()> action) override;
    // Real descriptors, polled without waiting whenever posted work is drained.
    Registration watchReadable(int fd, std::function<void()> onReadable) override;
    Registration watchWritable(int fd, std::function<void()> onWritable) override;

    Seconds monotonic() const { return monotonic_; }
    const std::string& timeZone() const { return timeZone_; }
    void setTimeZone(std::string timeZone) { timeZone_ = std::move(timeZone); }
    void setLocale(std::string locale) { locale_ = std::move(locale); }
    void setFiring(Firing firing) { firing_ = firing; }

    // Runs posted work, including work posted meanwhile, and the actions of watched descriptors
    // that are ready, until neither is left (or a watch stays ready through many passes).
    void drain();
    // Lets time pass awake: both clocks move together, and every timer that comes due fires
    // in order of its firing moment, with posted work drained after each.
    void advance(Seconds duration);
    // Advances the wall clock to date (which must not be in the past).
    void advanceTo(Date date);
    // Fires what is due now without moving time (after a clock jump or a wake).
    void runDue() { advance(Seconds{0}); }

    // The wall clock jumps (a clock change); the monotonic clock and repeating timers do not.
    void setWallClock(Date date) { wall_ = date; }
    // The machine sleeps for duration: the wall clock moves, the monotonic clock does not,
    // and nothing fires. Timers that came due fire at the next runDue or advance.
    void passAsleep(Seconds duration) { wall_ += duration; }

    // What is armed, in order of the next firing.
    std::vector<PendingTimer> pending() const;
    std::size_t postedCount() const { return posted_.size(); }

private:
    struct Timer {
        PendingTimer::Kind kind;
        Seconds interval;
        Seconds tolerance;
        Seconds monotonicDue;  // repeating: on the monotonic clock
        Date wallDue;          // at: on the wall clock
        std::shared_ptr<std::function<void()>> action;
    };

    // The monotonic moment at which a timer fires under the current firing choice.
    Seconds firingMoment(const Timer& timer) const;
    std::optional<std::uint64_t> nextFiring(Seconds until) const;
    void fire(std::uint64_t id);
    Registration cancellation(std::uint64_t id);
    Registration addWatch(int fd, short events, std::function<void()> action);
    void runPosted();
    bool runReadyWatches();

    Date wall_;
    Seconds monotonic_{0};
    std::string timeZone_;
    std::string locale_;
    Firing firing_ = Firing::onTime;
    std::map<std::uint64_t, Timer> timers_;  // by creation order, which breaks ties
    std::uint64_t nextId_ = 0;
    std::deque<std::function<void()>> posted_;
    struct Watch {
        int fd;
        short events;
        std::shared_ptr<std::function<void()>> action;
    };
    std::map<std::uint64_t, Watch> watches_;
    // Lets registrations that outlive the loop cancel nothing instead of touching freed state.
    std::shared_ptr<VirtualLoop*> self_ = std::make_shared<VirtualLoop*>(this);
};

// A wall-clock date from local time in a zone, for readable tests: localDate("Europe/Berlin",
// 2026, 3, 29, 1, 30).
Date localDate(const std::string& timeZone, int year, int month, int day, int hour = 0,
               int minute = 0, int second = 0);

}  // namespace tovo::test
