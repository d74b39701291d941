#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "linux/platform/LoopThread.h"
#include "support/TemporaryFolder.h"

namespace tovo::testing {

// A fresh folder for one test's socket, removed afterwards.
class TemporaryFolder : public test::TemporaryFolder {
public:
    std::string socketPath() const { return (path() / "control.sock").string(); }
};

// A real control server that records what it is asked and answers with `reply`.
class RecordingServer {
public:
    explicit RecordingServer(const std::string& path)
        : server_(path, [this](const ControlRequest& request) {
              const std::lock_guard lock(mutex_);
              requests_.push_back(request);
              return reply_;
          }) {}

    // Throws ControlServer::StartError.
    void start() { server_.start(); }

    std::vector<ControlRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    void answer(ControlResponse reply) {
        const std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }

    static ControlStatus sampleStatus() {
        ControlStatus status;
        status.on = true;
        status.schedule = {true, {1, 2, 3, 4, 5}, "09:00", "18:00"};
        status.holds = {{"codex:s/1", "codex", 4242, dateFromSecondsSince1970(1726000000.5)}};
        return status;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ControlRequest> requests_;
    ControlResponse reply_{sampleStatus()};
    test::ServingThread server_;  // last: stopped before the state its handler uses goes away
};

}  // namespace tovo::testing
