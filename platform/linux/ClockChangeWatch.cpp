/*
 * Ties a kernel timer's descriptor to a callback: the constructor arms the timer, a poller calls
 * onReadable() when the descriptor turns readable, and a cancelled read leads to the callback.
 */
#include "platform/linux/ClockChangeWatch.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace tovo {

ClockChangeWatch::ClockChangeWatch(std::function<void()> changed)
    : changed_(std::move(changed)),
      timer_(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    arm();
}

ClockChangeWatch::~ClockChangeWatch() {
    if (timer_ >= 0) ::close(timer_);
}

void ClockChangeWatch::arm() {
    if (timer_ < 0) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    itimerspec farAway{};
    constexpr time_t fiftyYears = 50L * 365 * 24 * 3600;
    farAway.it_value.tv_sec = now.tv_sec + fiftyYears;
    ::timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &farAway, nullptr);
}

void ClockChangeWatch::onReadable() {
    std::uint64_t expirations = 0;
    // Nothing to read, such as EAGAIN, leaves the timer as it was.
    if (::read(timer_, &expirations, sizeof expirations) < 0 && errno != ECANCELED) return;
    const bool clockWasSet = errno == ECANCELED;
    // Armed before the callback runs and counted from the new time, so the expiry is fifty years
    // off again however far the clock moved.
    arm();
    if (clockWasSet && changed_) changed_();
}

}  // namespace tovo
