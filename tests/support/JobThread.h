/*
 * Runs jobs from other threads on one thread of its own, while each caller blocks until its job is
 * done. A single mutex guards the queue, the quit flag and the callers' done flags.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tovo::test {

// The handler's thread, standing in for the application's main loop: runs jobs one at a
// time, in order.
class JobThread {
public:
    JobThread() : thread_([this] { run(); }) {}
    ~JobThread() {
        {
            const std::lock_guard lock(mutex_);
            quitting_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    std::thread::id id() const { return thread_.get_id(); }

    // The ControlServer::HandlerQueue: returns once job has run on this thread.
    void runAndWait(const std::function<void()>& job) {
        bool done = false;
        {
            const std::lock_guard lock(mutex_);
            // Capturing by reference works because the caller's frame stays until done is set.
            jobs_.emplace_back([&] {
                job();
                const std::lock_guard doneLock(mutex_);
                done = true;
            });
        }
        changed_.notify_one();
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quitting_ || !jobs_.empty(); });
            // Quitting counts only once the queue is empty, so jobs already queued still run
            // before the destructor's join returns.
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            // Wakes all waiting callers, as each checks its own flag.
            finished_.notify_all();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> jobs_;
    bool quitting_ = false;
    // Declared last, so the mutex, conditions and queue exist before run() starts using them.
    std::thread thread_;
};

}  // namespace tovo::test
