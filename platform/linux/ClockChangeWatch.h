#pragma once

#include <functional>

namespace tovo {

// Notices when the wall clock is set, through a CLOCK_REALTIME timer armed far in the future
// that the kernel cancels on every clock change. It never fires otherwise, so it costs no
// wakeups.
class ClockChangeWatch {
public:
    explicit ClockChangeWatch(std::function<void()> changed);
    ~ClockChangeWatch();
    ClockChangeWatch(const ClockChangeWatch&) = delete;
    ClockChangeWatch& operator=(const ClockChangeWatch&) = delete;

    // Readable after a clock change; -1 when the kernel refused the timer.
    int fd() const { return timer_; }
    // Reports a change that happened and arms the timer again.
    void onReadable();

private:
    void arm();

    std::function<void()> changed_;
    int timer_;
};

}  // namespace tovo
