#include "platform/linux/EpollMainLoop.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <optional>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "core/time/Calendar.h"

namespace tovo {

namespace {

using Nanoseconds = std::chrono::nanoseconds;

// Keys in epoll_event.data for the loop's own descriptors; watches and timers count on from
// firstDynamicKey and never reuse a key, so a stale event can never reach a newer watch.
enum : std::uint64_t {
    wakeupKey = 1,
    signalsKey,
    monotonicTimerKey,
    wallTimerKey,
    firstDynamicKey = 16,
};

constexpr Nanoseconds shortestInterval = std::chrono::milliseconds(1);

int checked(int result, const char* what) {
    if (result < 0) throw std::system_error(errno, std::generic_category(), what);
    return result;
}

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // A closed SSH session or terminal hangs up: the application ends as orderly as on
    // SIGTERM, saving its store and removing its socket.
    sigaddset(&signals, SIGHUP);
    return signals;
}

Nanoseconds clockNow(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + Nanoseconds(now.tv_nsec);
}

Nanoseconds toNanoseconds(Seconds seconds) {
    return std::chrono::duration_cast<Nanoseconds>(seconds);
}

timespec toTimespec(Nanoseconds time) {
    // An all-zero value would disarm the timer; a moment in the past fires at once.
    time = std::max(time, Nanoseconds(1));
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(time);
    return {static_cast<time_t>(whole.count()), static_cast<long>((time - whole).count())};
}

void arm(int timer, Nanoseconds at, int extraFlags) {
    itimerspec value{};
    value.it_value = toTimespec(at);
    timerfd_settime(timer, TFD_TIMER_ABSTIME | extraFlags, &value, nullptr);
}

void disarm(int timer) {
    const itimerspec none{};
    timerfd_settime(timer, 0, &none, nullptr);
}

void drain(int fd) {
    std::uint64_t value = 0;
    // A wall timer cancelled by a clock change reads ECANCELED; that wakeup is the point.
    while (::read(fd, &value, sizeof value) > 0) {
    }
}

void addToEpoll(int epoll, int fd, std::uint64_t key) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = key;
    checked(epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event), "epoll_ctl");
}

}  // namespace

void EpollMainLoop::blockTerminationSignals() {
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

EpollMainLoop::EpollMainLoop() : nextKey_(firstDynamicKey) {
    blockTerminationSignals();
    const sigset_t signals = terminationSignals();
    epoll_.reset(checked(epoll_create1(EPOLL_CLOEXEC), "epoll_create1"));
    wakeup_.reset(checked(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd"));
    signals_.reset(checked(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK), "signalfd"));
    monotonicTimer_.reset(
        checked(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create"));
    wallTimer_.reset(
        checked(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create"));
    addToEpoll(epoll_.get(), wakeup_.get(), wakeupKey);
    addToEpoll(epoll_.get(), signals_.get(), signalsKey);
    addToEpoll(epoll_.get(), monotonicTimer_.get(), monotonicTimerKey);
    addToEpoll(epoll_.get(), wallTimer_.get(), wallTimerKey);
}

EpollMainLoop::~EpollMainLoop() = default;

Date EpollMainLoop::now() const {
    return dateFromSecondsSince1970(
        std::chrono::duration<double>(clockNow(CLOCK_REALTIME)).count());
}

Calendar EpollMainLoop::calendar() const {
    return Calendar::system();
}

void EpollMainLoop::post(std::function<void()> work) {
    {
        const std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeup_.get(), &one, sizeof one);
}

void EpollMainLoop::quit() {
    quitRequested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeup_.get(), &one, sizeof one);
}

void EpollMainLoop::runAndWait(const std::function<void()>& job) {
    if (std::this_thread::get_id() == loopThread_.load()) {
        job();
        return;
    }
    struct Completion {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        void finish() {
            {
                const std::lock_guard lock(mutex);
                done = true;
            }
            finished.notify_all();
        }
    };
    // Finishes when the posted work is destroyed, so a loop that goes away with it unrun
    // still releases the waiting thread.
    struct FinishOnDestruction {
        explicit FinishOnDestruction(std::shared_ptr<Completion> shared)
            : completion(std::move(shared)) {}
        FinishOnDestruction(const FinishOnDestruction&) = delete;
        FinishOnDestruction& operator=(const FinishOnDestruction&) = delete;
        ~FinishOnDestruction() { completion->finish(); }
        std::shared_ptr<Completion> completion;
    };
    auto completion = std::make_shared<Completion>();
    auto finisher = std::make_shared<FinishOnDestruction>(completion);
    post([&job, finisher] {
        job();
        finisher->completion->finish();
    });
    finisher.reset();
    std::unique_lock lock(completion->mutex);
    completion->finished.wait(lock, [&] { return completion->done; });
}

Registration EpollMainLoop::repeating(Seconds interval, Seconds tolerance,
                                      std::function<void()> action) {
    const Nanoseconds every = std::max(toNanoseconds(interval), shortestInterval);
    return addTimer({false, clockNow(CLOCK_MONOTONIC) + every, every,
                     std::max(toNanoseconds(tolerance), Nanoseconds(0)), std::move(action)});
}

Registration EpollMainLoop::at(Date date, Seconds tolerance, std::function<void()> action) {
    return addTimer({true, toNanoseconds(date.time_since_epoch()), Nanoseconds(0),
                     std::max(toNanoseconds(tolerance), Nanoseconds(0)), std::move(action)});
}

Registration EpollMainLoop::addTimer(Timer timer) {
    const std::uint64_t key = nextKey_++;
    timers_.emplace(key, std::make_shared<Timer>(std::move(timer)));
    timersChanged_ = true;
    return Registration([this, key] { cancelTimer(key); });
}

void EpollMainLoop::cancelTimer(std::uint64_t id) {
    if (timers_.erase(id) > 0) timersChanged_ = true;
}

Registration EpollMainLoop::watchReadable(int fd, std::function<void()> onReadable) {
    return addWatch(fd, EPOLLIN, std::move(onReadable));
}

Registration EpollMainLoop::watchWritable(int fd, std::function<void()> onWritable) {
    return addWatch(fd, EPOLLOUT, std::move(onWritable));
}

Registration EpollMainLoop::addWatch(int fd, std::uint32_t events, std::function<void()> onReady) {
    const std::uint64_t key = nextKey_++;
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) return {};
    watches_.emplace(key, std::make_shared<Watch>(Watch{fd, std::move(onReady)}));
    return Registration([this, key] { cancelWatch(key); });
}

void EpollMainLoop::cancelWatch(std::uint64_t id) {
    const auto it = watches_.find(id);
    if (it == watches_.end()) return;
    if (!closingWatched_) epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second->fd, nullptr);
    watches_.erase(it);
}

// epoll drops a descriptor on its last close. Should another holder keep it open after all
// (a child between fork and exec), its events carry a key no watch has any more and are
// ignored until that holder lets go.
void EpollMainLoop::closeWatched(Registration& watch, FileDescriptor& fd) {
    closingWatched_ = true;
    watch.reset();
    closingWatched_ = false;
    fd.reset();
}

// Coalescing: every timer may fire anywhere in [due, due + tolerance]. The loop wakes at the
// latest due moment that is still no later than the earliest deadline, and fires everything
// due by then in one pass. A lone timer fires on time; one due inside another's window waits
// for it. Wall-clock timers join the batch through the current offset between the clocks;
// the wall timer besides catches their deadlines across suspend, and a clock change wakes it
// (TFD_TIMER_CANCEL_ON_SET) so the batch is planned again.
void EpollMainLoop::armTimers() {
    timersChanged_ = false;
    if (timers_.empty()) {
        armMonotonic(std::nullopt);
        armWall(std::nullopt);
        return;
    }
    const Nanoseconds wallMinusMonotonic = clockNow(CLOCK_REALTIME) - clockNow(CLOCK_MONOTONIC);
    auto monotonicDue = [&](const Timer& timer) {
        return timer.wallClock ? timer.due - wallMinusMonotonic : timer.due;
    };
    Nanoseconds earliestDeadline = Nanoseconds::max();
    std::optional<Nanoseconds> earliestWallDeadline;
    for (const auto& [key, timer] : timers_) {
        earliestDeadline = std::min(earliestDeadline, monotonicDue(*timer) + timer->tolerance);
        if (timer->wallClock) {
            const Nanoseconds deadline = timer->due + timer->tolerance;
            earliestWallDeadline = std::min(earliestWallDeadline.value_or(deadline), deadline);
        }
    }
    Nanoseconds wake = Nanoseconds::min();
    for (const auto& [key, timer] : timers_) {
        if (const auto due = monotonicDue(*timer); due <= earliestDeadline) {
            wake = std::max(wake, due);
        }
    }
    armMonotonic(wake);
    armWall(earliestWallDeadline);
}

void EpollMainLoop::armMonotonic(std::optional<Nanoseconds> at) {
    monotonicWake_ = at;
    if (waitsForWake_) at.reset();
    if (at == monotonicArmed_) return;
    monotonicArmed_ = at;
    if (at) {
        arm(monotonicTimer_.get(), *at, 0);
    } else {
        disarm(monotonicTimer_.get());
    }
}

void EpollMainLoop::armWall(std::optional<Nanoseconds> at) {
    if (at == wallArmed_) return;
    wallArmed_ = at;
    if (at) {
        arm(wallTimer_.get(), *at, TFD_TIMER_CANCEL_ON_SET);
    } else {
        disarm(wallTimer_.get());
    }
}

void EpollMainLoop::fireDueTimers() {
    const Nanoseconds monotonicNow = clockNow(CLOCK_MONOTONIC);
    const Nanoseconds wallNow = clockNow(CLOCK_REALTIME);
    const Nanoseconds wallMinusMonotonic = wallNow - monotonicNow;
    struct Due {
        Nanoseconds at;
        std::uint64_t key;
        bool operator<(const Due& other) const {
            return at != other.at ? at < other.at : key < other.key;
        }
    };
    std::vector<Due> due;
    for (const auto& [key, timer] : timers_) {
        if (timer->due <= (timer->wallClock ? wallNow : monotonicNow)) {
            due.push_back({timer->wallClock ? timer->due - wallMinusMonotonic : timer->due, key});
        }
    }
    std::sort(due.begin(), due.end());
    for (const auto& [at, key] : due) {
        // An earlier action may have cancelled this one.
        const auto it = timers_.find(key);
        if (it == timers_.end()) continue;
        const std::shared_ptr<Timer> timer = it->second;
        if (timer->interval > Nanoseconds(0)) {
            // Missed intervals are skipped, not fired in a burst.
            while (timer->due <= monotonicNow)
                timer->due += timer->interval;
        } else {
            timers_.erase(it);
        }
        timersChanged_ = true;
        timer->action();
    }
}

void EpollMainLoop::runPosted() {
    std::deque<std::function<void()>> batch;
    {
        const std::lock_guard lock(postedMutex_);
        batch.swap(posted_);
    }
    for (auto& work : batch)
        work();
}

void EpollMainLoop::dispatch(std::uint64_t key) {
    switch (key) {
    case wakeupKey:
        drain(wakeup_.get());
        runPosted();
        return;
    case signalsKey: {
        signalfd_siginfo info{};
        while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            endingSignal_ = static_cast<int>(info.ssi_signo);
        }
        return;
    }
    case monotonicTimerKey:
    case wallTimerKey:
        // A one-shot timer that fired is no longer set; a clock change cancelled the wall one.
        if (key == monotonicTimerKey) {
            drain(monotonicTimer_.get());
            monotonicArmed_.reset();
        } else {
            drain(wallTimer_.get());
            wallArmed_.reset();
        }
        fireDueTimers();
        timersChanged_ = true;  // plan again, even when nothing was due yet
        return;
    default:
        break;
    }
    const auto it = watches_.find(key);
    if (it == watches_.end()) return;  // cancelled earlier in this pass
    const std::shared_ptr<Watch> watch = it->second;
    watch->onReady();
}

std::optional<timespec> EpollMainLoop::timeUntilWake() const {
    if (!monotonicWake_) return std::nullopt;
    return toTimespec(std::max(*monotonicWake_ - clockNow(CLOCK_MONOTONIC), Nanoseconds(0)));
}

// epoll_pwait2 takes the time-out to the nanosecond, so a timer fires neither early nor a
// millisecond late; kernels before 5.11, or a filter that refuses the call, get epoll_wait's
// milliseconds, rounded up.
int EpollMainLoop::waitForEvents(epoll_event* events, int capacity) {
    const auto wait = timeUntilWake();
    if (waitsInNanoseconds_) {
        const int count =
            epoll_pwait2(epoll_.get(), events, capacity, wait ? &*wait : nullptr, nullptr);
        if (count >= 0 || (errno != ENOSYS && errno != EPERM)) return count;
        waitsInNanoseconds_ = false;
    }
    int milliseconds = -1;
    if (wait) {
        const auto limit = std::chrono::seconds(wait->tv_sec) + Nanoseconds(wait->tv_nsec);
        milliseconds = static_cast<int>(std::min<std::int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(limit).count(), INT32_MAX));
    }
    return epoll_wait(epoll_.get(), events, capacity, milliseconds);
}

void EpollMainLoop::fireIfWakeReached() {
    if (!monotonicWake_ || clockNow(CLOCK_MONOTONIC) < *monotonicWake_) return;
    monotonicWake_.reset();
    fireDueTimers();
    timersChanged_ = true;
}

int EpollMainLoop::run() {
    loopThread_ = std::this_thread::get_id();
    endingSignal_ = 0;
    waitsForWake_ = true;
    timersChanged_ = true;  // moves a wake from the timer descriptor to the wait
    constexpr int batchSize = 16;
    epoll_event events[batchSize];
    while (!quitRequested_ && endingSignal_ == 0) {
        if (timersChanged_) armTimers();
        const int count = waitForEvents(events, batchSize);
        if (count < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i)
            dispatch(events[i].data.u64);
        fireIfWakeReached();
    }
    waitsForWake_ = false;
    armTimers();  // a host's event loop may wait on the loop's descriptor from now on
    loopThread_ = std::thread::id{};
    quitRequested_ = false;
    return endingSignal_;
}

int EpollMainLoop::dispatchReady() {
    loopThread_ = std::this_thread::get_id();
    constexpr int batchSize = 16;
    epoll_event events[batchSize];
    if (timersChanged_) armTimers();
    const int count = epoll_wait(epoll_.get(), events, batchSize, 0);
    for (int i = 0; i < count; ++i)
        dispatch(events[i].data.u64);
    // The host sleeps next, so the timers that this pass changed must be armed now.
    if (timersChanged_) armTimers();
    return endingSignal_;
}

}  // namespace tovo
