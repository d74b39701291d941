/*
 * async() queues a job under the mutex and wakes the single worker, which takes jobs from the
 * front; the destructor raises a flag and joins.
 */
#include "core/agents/SerialQueue.h"

#include <exception>
#include <pthread.h>

namespace tovo {

// thread_ is declared last, so the members run() uses exist before it starts.
SerialQueue::SerialQueue(std::string name)
    : thread_([this, name = std::move(name)] { run(name); }) {}

SerialQueue::~SerialQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::run(const std::string& name) {
    // Linux refuses names longer than 15 characters.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Empty after the wait means stopping, so queued jobs finish first.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            // Runs unlocked, so a job may itself call async().
            job();
        } catch (const std::exception&) {
            // Nothing may end the process from here; the job's owner reports its own failures.
        }
    }
}

}  // namespace tovo
