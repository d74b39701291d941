/*
 * Checks sendLaunching against real sockets and processes: a request goes to whatever serves the
 * socket path, and the launch callback runs only when nothing serves there, no process holds the
 * instance lock and the request can turn something on. The tests pair a temporary folder's socket
 * path with a Launcher, whose count shows whether a launch was tried. The other side is a
 * RecordingServer that replies, a forked LockHolder that never serves, or a MuteListener that
 * hangs up. The Seconds argument bounds the wait: short where a test must run it out, long where
 * an answer should come first.
 */
#include "core/commands/LaunchingClient.h"

#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "RecordingServer.h"
#include "core/control/InstanceLock.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;
using testing::RecordingServer;
using testing::TemporaryFolder;
using Answer = std::variant<ControlStatus, ControlError>;

// Stands in for starting the application: counts its calls and brings up whatever `start` does.
struct Launcher {
    // The callable captures this, so the Launcher must outlive it; `start` is looked up at call
    // time, so a test may replace it until then.
    std::function<bool()> function() {
        return [this] {
            ++calls;
            return start();
        };
    }
    int calls = 0;
    // Claims success yet starts nothing, which is what the test that runs out the wait relies on.
    std::function<bool()> start = [] { return true; };
};

TEST(SendLaunching, DeliversToARunningApplicationWithoutLaunching) {
    TemporaryFolder folder;
    RecordingServer server(folder.socketPath());
    server.start();
    Launcher launcher;
    EXPECT_EQ(sendLaunching(ControlRequest::turnOn(), folder.socketPath(), Seconds{5.0},
                            launcher.function()),
              Answer{RecordingServer::sampleStatus()});

    // The same server now refuses, and the refusal must come back unchanged instead of being taken
    // for a missing application.
    server.answer({ControlError::invalid("times run from 00:00 to 24:00 in 30-minute steps")});
    EXPECT_EQ(sendLaunching(ControlRequest::setSchedule({std::nullopt, std::nullopt, 7, 8}),
                            folder.socketPath(), Seconds{5.0}, launcher.function()),
              Answer{ControlError::invalid("times run from 00:00 to 24:00 in 30-minute steps")});
    EXPECT_EQ(launcher.calls, 0);
    // Two calls, two recorded requests: a resend of either would make this 3.
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST(SendLaunching, LaunchesOnlyForRequestsThatCanTurnSomethingOn) {
    TemporaryFolder folder;
    for (const auto& request : {ControlRequest::status(), ControlRequest::turnOff(),
                                ControlRequest::release("agent:mcp-7")}) {
        Launcher launcher;
        EXPECT_EQ(sendLaunching(request, folder.socketPath(), Seconds{5.0}, launcher.function()),
                  Answer{ControlError::notRunning()});
        EXPECT_EQ(launcher.calls, 0);
    }
    for (const auto& request : {ControlRequest::hold("agent:mcp-7", "agent", 7),
                                ControlRequest::turnOn(), ControlRequest::setSchedule({})}) {
        // A fresh Launcher per request, so the count of 1 below belongs to this request alone.
        Launcher launcher;
        // A failed launch is tried once and reported as notRunning.
        launcher.start = [] { return false; };
        EXPECT_EQ(sendLaunching(request, folder.socketPath(), Seconds{5.0}, launcher.function()),
                  Answer{ControlError::notRunning()});
        EXPECT_EQ(launcher.calls, 1);
    }
}

// Another process holding the instance lock beside path, as a running Tovo does, until it
// goes away.
class LockHolder {
public:
    // Parent and child meet over two pipes. The child tries the lock and writes 1 or 0, and the
    // parent blocks on that byte, so holding() is settled once the constructor returns. The child
    // then sleeps in a read until release_ is closed, and leaves with _exit so that exit handlers
    // copied from the test process do not run.
    explicit LockHolder(const std::string& socketPath) {
        if (::pipe(held_) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release_[1]);  // or its read below would never see the end
            // Taken after the fork, so the holder's process ID is the child's, the one the
            // notAnswering answer must name.
            auto lock = InstanceLock::acquire(InstanceLock::pathBeside(socketPath));
            char byte = std::holds_alternative<InstanceLock>(lock) ? 1 : 0;
            (void)!::write(held_[1], &byte, 1);
            (void)!::read(release_[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        holding_ = ::read(held_[0], &byte, 1) == 1 && byte == 1;
    }
    ~LockHolder() {
        ::close(release_[1]);
        // Must follow the close above: that gives the child's read its end of input, and without
        // it this wait would never return.
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        for (const int fd : {held_[0], held_[1], release_[0]})
            ::close(fd);
    }
    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

private:
    // Carries the child's one-byte result to the parent.
    int held_[2] = {-1, -1};
    // Never carries data; closing its write end is the signal to leave.
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holding_ = false;
};

TEST(SendLaunching, NamesATovoThatHoldsTheLockButDoesNotAnswerAndLaunchesNone) {
    TemporaryFolder folder;
    // Declared after the folder, so the child is gone before the folder is removed.
    const LockHolder tovo(folder.socketPath());
    ASSERT_TRUE(tovo.holding());
    for (const auto& request : {ControlRequest::status(), ControlRequest::turnOn()}) {
        Launcher launcher;
        // The full 0.3 seconds pass without a server, and even turnOn launches nothing because the
        // lock shows that a Tovo exists.
        EXPECT_EQ(sendLaunching(request, folder.socketPath(), Seconds{0.3}, launcher.function()),
                  Answer{ControlError::notAnswering(tovo.pid())});
        EXPECT_EQ(launcher.calls, 0);
    }
    // Its socket back within the wait, as after the file was removed: answered.
    RecordingServer server(folder.socketPath());
    // The 200 ms delay lies well inside the 5 second wait, so the client first finds no server and
    // has to try again.
    std::thread serving([&] {
        std::this_thread::sleep_for(200ms);
        server.start();
    });
    Launcher launcher;
    EXPECT_EQ(sendLaunching(ControlRequest::status(), folder.socketPath(), Seconds{5.0},
                            launcher.function()),
              Answer{RecordingServer::sampleStatus()});
    serving.join();
    EXPECT_EQ(launcher.calls, 0);
}

TEST(SendLaunching, SendsAsSoonAsTheLaunchedApplicationServes) {
    TemporaryFolder folder;
    RecordingServer server(folder.socketPath());
    std::thread application;
    Launcher launcher;
    // The application comes up a while after the launch returns, as a real one does.
    launcher.start = [&] {
        // The launch returns true about 300 ms before the server starts, so sendLaunching has to
        // keep trying after it.
        application = std::thread([&] {
            std::this_thread::sleep_for(300ms);
            server.start();
        });
        return true;
    };
    const auto request = ControlRequest::hold("agent:mcp-7", "agent", 7);
    const Answer answer =
        sendLaunching(request, folder.socketPath(), Seconds{5.0}, launcher.function());
    application.join();
    EXPECT_EQ(answer, Answer{RecordingServer::sampleStatus()});
    EXPECT_EQ(launcher.calls, 1);
    // Exactly one entry: the tries made before the server was up left no second hold.
    EXPECT_EQ(server.requests(), std::vector<ControlRequest>{request});
}

TEST(SendLaunching, GivesUpWhenTheApplicationDoesNotComeUp) {
    TemporaryFolder folder;
    Launcher launcher;
    EXPECT_EQ(sendLaunching(ControlRequest::turnOn(), folder.socketPath(), Seconds{0.3},
                            launcher.function()),
              Answer{ControlError::notRunning()});
    // Still 1 after the whole wait, so waiting does not launch again.
    EXPECT_EQ(launcher.calls, 1);
}

// Accepts connections on path, reads each request and closes it unanswered.
class MuteListener {
public:
    explicit MuteListener(const std::string& path) {
        descriptor_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the field, so the zero from the initialisation above stays as
        // terminator.
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(descriptor_, 16), 0);
        // The socket already listens here, so a client that connects before the thread reaches
        // accept is queued, not refused.
        acceptor_ = std::thread([this] {
            while (true) {
                const int connection = accept(descriptor_, nullptr, nullptr);
                // The thread's way out: accept fails once the destructor has shut the socket down.
                if (connection < 0) return;
                char byte = 0;
                // The request is read to its line end first; closing with unread data could reset
                // the connection and give the client another error than a missing reply.
                while (read(connection, &byte, 1) == 1 && byte != '\n') {
                }
                close(connection);
            }
        });
    }
    ~MuteListener() {
        // Wakes an accept that is blocked in the thread, which close alone need not do; the join
        // below depends on it.
        shutdown(descriptor_, SHUT_RDWR);
        close(descriptor_);
        acceptor_.join();
    }
    MuteListener(const MuteListener&) = delete;
    MuteListener& operator=(const MuteListener&) = delete;

private:
    int descriptor_ = -1;
    std::thread acceptor_;
};

TEST(SendLaunching, ReportsTransportFailuresAndAFailedRetryAsNotRunning) {
    TemporaryFolder folder;
    // Up but mute: the client's own error comes back, and nothing is launched.
    {
        // Leaving this scope closes the socket but leaves its file, hence the unlink before a
        // second listener binds the same path.
        MuteListener mute(folder.socketPath());
        Launcher launcher;
        EXPECT_EQ(sendLaunching(ControlRequest::turnOn(), folder.socketPath(), Seconds{5.0},
                                launcher.function()),
                  Answer{ControlError::transport("no reply")});
        EXPECT_EQ(launcher.calls, 0);
    }
    // 5 + 120 = 125 characters, more than the 108 bytes Linux has for a socket path, so no
    // connection can be tried.
    const std::string tooLong = "/tmp/" + std::string(120, 'x');
    Launcher launcher;
    EXPECT_EQ(sendLaunching(ControlRequest::turnOn(), tooLong, Seconds{5.0}, launcher.function()),
              Answer{ControlError::transport("socket path too long: " + tooLong)});
    EXPECT_EQ(launcher.calls, 0);

    // The launched application accepts but never answers: the retry's error becomes notRunning.
    unlink(folder.socketPath().c_str());
    // Kept outside the callback so that the listener is still there for the retry after the launch
    // returns.
    std::unique_ptr<MuteListener> launched;
    launcher.start = [&] {
        launched = std::make_unique<MuteListener>(folder.socketPath());
        return true;
    };
    EXPECT_EQ(sendLaunching(ControlRequest::turnOn(), folder.socketPath(), Seconds{5.0},
                            launcher.function()),
              Answer{ControlError::notRunning()});
    EXPECT_EQ(launcher.calls, 1);
}

}  // namespace
}  // namespace tovo
