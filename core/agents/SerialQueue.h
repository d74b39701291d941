#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tovo {

// A named thread that runs jobs one at a time, in the order they were submitted. Blocking work
// goes here so that the main loop never waits on a file or a child process.
class SerialQueue {
public:
    // The name shows in the system's thread list; at most 15 characters are kept.
    explicit SerialQueue(std::string name);
    // Runs every job already submitted, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // A job that throws is abandoned; the queue goes on with the next one.
    void async(std::function<void()> job);

private:
    void run(const std::string& name);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tovo
