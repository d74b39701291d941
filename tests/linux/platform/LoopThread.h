#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/control/ControlServer.h"
#include "platform/linux/EpollMainLoop.h"

namespace tovo::test {

// A real main loop on a thread of its own, for tests and benchmarks that serve in-process what
// the application serves on its main thread. The loop is made on that thread, so only it
// blocks the termination signals, and children spawned elsewhere keep their default action.
class LoopThread {
public:
    LoopThread() {
        std::promise<EpollMainLoop*> made;
        auto madeLoop = made.get_future();
        thread_ = std::thread([&made] {
            EpollMainLoop loop;
            made.set_value(&loop);
            loop.run();
        });
        loop_ = madeLoop.get();
    }
    ~LoopThread() {
        loop_->quit();
        thread_.join();
    }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    EpollMainLoop& loop() { return *loop_; }
    std::thread::id id() const { return thread_.get_id(); }
    // Runs job on the loop's thread and returns once it has run.
    void run(const std::function<void()>& job) { loop_->runAndWait(job); }

private:
    EpollMainLoop* loop_ = nullptr;
    std::thread thread_;
};

// A control server serving on a loop thread, started and stopped there as the application
// does on its main thread.
class ServingThread {
public:
    ServingThread(std::string path, ControlServer::Handler handler)
        : server_(std::make_unique<ControlServer>(std::move(path), thread_.loop(),
                                                  std::move(handler))) {}
    ~ServingThread() {
        thread_.run([this] { server_.reset(); });
    }
    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;

    // Throws ControlServer::StartError.
    void start() {
        onLoop([this] { server_->start(); });
    }
    void adopt(FileDescriptor listening) {
        onLoop([&] { server_->adopt(std::move(listening)); });
    }
    void stop() {
        thread_.run([this] { server_->stop(); });
    }
    std::thread::id loopThread() const { return thread_.id(); }

private:
    void onLoop(const std::function<void()>& job) {
        std::optional<ControlServer::StartError> error;
        thread_.run([&] {
            try {
                job();
            } catch (const ControlServer::StartError& caught) {
                error = caught;
            }
        });
        if (error) throw *error;
    }

    LoopThread thread_;
    std::unique_ptr<ControlServer> server_;
};

}  // namespace tovo::test
