// The control server with the loop's runAndWait as its handler queue, as the application
// wires them.
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "LoopTesting.h"
#include "core/control/ControlClient.h"
#include "core/control/ControlServer.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

// Gives each test a new folder for its socket, so that runs side by side do not meet on one path.
class ControlServerOnLoopTest : public testing::Test {
protected:
    ControlServerOnLoopTest() {
        // mkdtemp replaces the six X in place, so it needs a writable buffer, which then holds the
        // real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    ~ControlServerOnLoopTest() override {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string socketPath() const { return (folder / "control.sock").string(); }

    std::filesystem::path folder;
};

TEST_F(ControlServerOnLoopTest, TheHandlerRunsOnTheLoopThread) {
    auto loop = std::make_unique<EpollMainLoop>();
    std::thread::id handledOn;
    ControlServer server(
        socketPath(), [&](const std::function<void()>& job) { loop->runAndWait(job); },
        [&](const ControlRequest&) {
            handledOn = std::this_thread::get_id();
            return ControlResponse{ControlStatus{}};
        });
    server.start();
    // The client needs its own thread: send blocks until the reply, and the handler can only run
    // while this thread runs the loop.
    std::thread client([&] {
        const auto response =
            ControlClient{socketPath()}.send(ControlRequest::status(), Seconds{2});
        EXPECT_EQ(response, ControlClient::Reply{ControlResponse{ControlStatus{}}});
        loop->quit();
    });
    runBounded(*loop);
    client.join();
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

// The application's shutdown: the loop ends while a request waits for it, then the main
// thread stops the server and lets the loop go.
TEST_F(ControlServerOnLoopTest, StoppingAfterTheLoopEndedNeitherHangsNorCallsTheHandler) {
    auto loop = std::make_unique<EpollMainLoop>();
    std::mutex mutex;
    std::condition_variable changed;
    bool hopping = false;
    bool handled = false;
    ControlServer server(
        socketPath(),
        [&](const std::function<void()>& job) {
            {
                const std::lock_guard lock(mutex);
                // Set before runAndWait, which blocks until the job has run, so that the waiting
                // side learns of the hop while it is still pending.
                hopping = true;
            }
            changed.notify_all();
            loop->runAndWait(job);
        },
        [&](const ControlRequest&) {
            handled = true;
            return ControlResponse{ControlStatus{}};
        });
    server.start();

    std::future<std::string> client;
    // This job occupies the loop's thread, so the hop cannot be taken up while it waits. As quit()
    // is called within the same job, the loop ends with the request still queued.
    loop->post([&] {
        client = std::async(std::launch::async, [&] {
            const auto reply =
                ControlClient{socketPath()}.send(ControlRequest::turnOn(), Seconds{5});
            if (const auto* error = std::get_if<ControlError>(&reply)) return error->message();
            return std::string("answered");
        });
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 5s, [&] { return hopping; }));
        lock.unlock();
        std::this_thread::sleep_for(50ms);  // lets the hop land in the loop's queue
        loop->quit();
    });
    runBounded(*loop);

    // The control thread still sits in runAndWait at this point, so stop() has to return without
    // waiting for the handler.
    server.stop();
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    loop.reset();  // drops the waiting hop, which releases the control thread
    EXPECT_EQ(client.get(), "no reply");
    EXPECT_FALSE(handled);
}

}  // namespace
}  // namespace tovo
