/*
 * Queues jobs posted from any thread and runs them on the thread that calls runUntil or runAll.
 * Jobs run with the mutex released, so a job may itself post another.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "core/agents/AgentConnections.h"

namespace tovo::test {

// The test thread plays the main loop: it runs what the agents' thread publishes.
class PostedJobs {
public:
    AgentConnections::Post post() {
        // The returned function keeps a plain pointer to this object, which must outlive its last
        // use.
        return [this](std::function<void()> job) {
            {
                const std::lock_guard lock(mutex_);
                jobs_.push_back(std::move(job));
            }
            posted_.notify_one();
        };
    }

    // Runs published jobs until `done` holds; false after ten quiet seconds.
    bool runUntil(const std::function<bool()>& done) {
        // The condition is checked before each job, so jobs left over when it holds stay queued.
        // The ten seconds start anew with each wait.
        while (!done()) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return !jobs_.empty(); })) {
                    return false;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        return true;
    }

    void runAll() {
        std::deque<std::function<void()>> jobs;
        {
            const std::lock_guard lock(mutex_);
            // Takes the present batch only; jobs posted while it runs wait for the next call.
            jobs.swap(jobs_);
        }
        for (auto& job : jobs)
            job();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace tovo::test
