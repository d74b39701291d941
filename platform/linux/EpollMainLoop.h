#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <time.h>

#include "core/platform/FileDescriptor.h"
#include "core/platform/MainLoop.h"

struct epoll_event;

namespace tovo {

// The headless application's main loop: one thread sleeping in epoll_wait until a timer, a
// posted job, a watched descriptor or a termination signal needs it. Only post(), quit() and
// runAndWait() may be called from other threads.
class EpollMainLoop final : public MainLoop {
public:
    // Throws std::system_error when the kernel refuses one of the loop's descriptors.
    EpollMainLoop();
    ~EpollMainLoop() override;
    EpollMainLoop(const EpollMainLoop&) = delete;
    EpollMainLoop& operator=(const EpollMainLoop&) = delete;

    // Blocks SIGTERM, SIGINT and SIGHUP in the calling thread; threads started later inherit that.
    // Call it first thing in main, so that no thread takes these signals with their default
    // action and the loop receives them instead.
    static void blockTerminationSignals();

    Date now() const override;
    Calendar calendar() const override;
    void post(std::function<void()> work) override;
    Registration repeating(Seconds interval, Seconds tolerance,
                           std::function<void()> action) override;
    Registration at(Date date, Seconds tolerance, std::function<void()> action) override;
    Registration watchReadable(int fd, std::function<void()> onReadable) override;
    Registration watchWritable(int fd, std::function<void()> onWritable) override;
    void closeWatched(Registration& watch, FileDescriptor& fd) override;

    // Runs until quit() or SIGTERM, SIGINT or SIGHUP; returns that signal's number, or 0 after
    // quit().
    int run();
    void quit();
    // Runs job on the loop and returns once it has run, or once the loop has dropped it unrun
    // by going away. On the loop's own thread it runs job at once.
    void runAndWait(const std::function<void()>& job);

    // For a host event loop (the desktop's) that runs this loop's work on its own thread: the
    // descriptor that turns readable whenever work is ready, and a pass that dispatches what
    // is ready without blocking. The pass returns the ending signal once one arrived, else 0.
    int descriptor() const { return epoll_.get(); }
    int dispatchReady();

private:
    using Nanoseconds = std::chrono::nanoseconds;
    struct Timer {
        bool wallClock = false;  // due is then CLOCK_REALTIME, else CLOCK_MONOTONIC
        Nanoseconds due{};
        Nanoseconds interval{};  // zero for a one-shot timer
        Nanoseconds tolerance{};
        std::function<void()> action;
    };
    struct Watch {
        int fd = -1;
        std::function<void()> onReady;
    };

    Registration addTimer(Timer timer);
    void cancelTimer(std::uint64_t id);
    Registration addWatch(int fd, std::uint32_t events, std::function<void()> onReady);
    void cancelWatch(std::uint64_t id);
    void armTimers();
    void armMonotonic(std::optional<Nanoseconds> at);
    std::optional<timespec> timeUntilWake() const;
    int waitForEvents(epoll_event* events, int capacity);
    void fireIfWakeReached();
    void armWall(std::optional<Nanoseconds> at);
    void fireDueTimers();
    void runPosted();
    void dispatch(std::uint64_t key);

    FileDescriptor epoll_;
    FileDescriptor wakeup_;          // eventfd: posted work and quit()
    FileDescriptor signals_;         // signalfd: SIGTERM, SIGINT, SIGHUP
    FileDescriptor monotonicTimer_;  // the next batch of due timers, for a host's loop
    FileDescriptor wallTimer_;       // wall-clock deadlines; wakes on clock changes too

    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    std::atomic<bool> quitRequested_{false};
    std::atomic<std::thread::id> loopThread_{};

    std::uint64_t nextKey_;
    std::map<std::uint64_t, std::shared_ptr<Timer>> timers_;
    std::map<std::uint64_t, std::shared_ptr<Watch>> watches_;
    bool timersChanged_ = false;
    bool closingWatched_ = false;  // cancelWatch leaves the epoll entry to close()
    // What each timer descriptor is set to (nothing: disarmed or expired), so that planning
    // again leaves an unchanged setting alone instead of calling into the kernel each pass.
    std::optional<Nanoseconds> monotonicArmed_;
    std::optional<Nanoseconds> wallArmed_;
    // When the next batch of timers is due. run() sleeps until then through epoll's own time-out,
    // which costs no call to arm or disarm; the timer descriptor serves a host's event loop.
    std::optional<Nanoseconds> monotonicWake_;
    bool waitsForWake_ = false;
    bool waitsInNanoseconds_ = true;
    int endingSignal_ = 0;
};

}  // namespace tovo
