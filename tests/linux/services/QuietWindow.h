#pragma once

// Measuring that Tovo makes no wakeups, so that only Tovo's own wakeups fail a test: on a loaded
// machine the start-up work may still be going on when a fixed delay has passed, and anyone may
// set the system clock during the window (NTP, an administrator, another test), which rightly
// wakes Tovo's clock watch.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <sys/timerfd.h>
#include <unistd.h>

namespace tovo::testing {

// Whether anyone set the system clock since this was made: a far timer that the kernel cancels
// when the clock is set, as Tovo's own clock watch is.
class ClockSetDetector {
public:
    ClockSetDetector() : timer_(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        itimerspec far{};
        far.it_value.tv_sec = now.tv_sec + 10L * 365 * 24 * 3600;
        ::timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
    }
    ~ClockSetDetector() {
        if (timer_ >= 0) ::close(timer_);
    }
    ClockSetDetector(const ClockSetDetector&) = delete;
    ClockSetDetector& operator=(const ClockSetDetector&) = delete;

    bool clockWasSet() {
        std::uint64_t expirations = 0;
        if (::read(timer_, &expirations, sizeof expirations) < 0 && errno == ECANCELED) set_ = true;
        return set_;
    }

private:
    int timer_;
    bool set_ = false;
};

// What `measure` counts over its window, measured again (up to `attempts` windows in all) while
// the clock was set during the window and the count is not zero. Nothing when the clock was set
// in every window, which then says nothing of Tovo.
inline std::optional<long> countWhileNobodySetsTheClock(const std::function<long()>& measure,
                                                        int attempts = 5) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        ClockSetDetector detector;
        const long counted = measure();
        if (counted == 0 || !detector.clockWasSet()) return counted;
    }
    return std::nullopt;
}

// Waits, through `wait`, until `count` stays the same over `quiet`: the work that started it
// is done however slow the machine. False when it still changes after `limit`, which a poll
// more often than `quiet` causes.
inline bool settles(const std::function<long()>& count,
                    const std::function<void(std::chrono::milliseconds)>& wait,
                    std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                    std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    long before = count();
    while (std::chrono::steady_clock::now() < deadline) {
        wait(quiet);
        const long after = count();
        if (after == before) return true;
        before = after;
    }
    return false;
}

}  // namespace tovo::testing
