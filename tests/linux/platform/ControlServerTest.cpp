#include "core/control/ControlServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LoopThread.h"
#include "StallingClient.h"
#include "core/control/ControlClient.h"
#include "core/platform/FileDescriptor.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

using test::connectedSocket;
using test::ServingThread;
using test::StallingClient;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Twice the second after which the server cuts a connection, so the client does not give up before
// the server has had its full time.
constexpr Seconds clientTimeout{2.0};

// A failed bind is recorded as a test failure and the descriptor is returned all the same, so
// callers need no error path. bind creates the file at path, and closing the descriptor does not
// remove it.
FileDescriptor boundSocket(const std::string& path, int type) {
    FileDescriptor fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    const sockaddr_un address = test::unixAddress(path);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "bind " << path << " failed: " << errno;
    }
    return fd;
}

// A stream socket listening at path with this backlog, as a service manager or a crashed
// server leaves it.
FileDescriptor listeningSocket(const std::string& path, int backlog) {
    FileDescriptor fd = boundSocket(path, SOCK_STREAM);
    if (::listen(fd.get(), backlog) != 0)
        ADD_FAILURE() << "listen " << path << " failed: " << errno;
    return fd;
}

class SocketFolder : public test::TemporaryFolder {
public:
    // A file name in this folder that makes the whole path exactly size bytes long.
    std::string pathOfLength(std::size_t size) const {
        // The slash counts: with a folder path of 20 bytes the prefix has 21, and a size of 107
        // gives a name of 86 characters. size must not be below the prefix length, as the
        // subtraction is unsigned.
        const std::string prefix = path().string() + "/";
        return prefix + std::string(size - prefix.size(), 's');
    }
};

// The handler answers with this status and the tests build their expected reply from it, so the
// two sides need to agree on the id alone. The half second in the date is a value a double holds
// exactly.
ControlStatus statusWithHold(const std::string& id) {
    ControlStatus status;
    status.on = true;
    status.schedule = {true, {1, 2, 3, 4, 5}, "09:00", "18:00"};
    status.holds.push_back({id, "codex", 4242, dateFromSecondsSince1970(1781012345.5)});
    return status;
}

// Answers status with an empty status and hold with a status that carries that hold, and
// records on which thread it ran.
struct RecordingHandler {
    std::mutex mutex;
    // Filled together with requests under one lock, so the entries at the same index belong to the
    // same call.
    std::vector<std::thread::id> threads;
    std::vector<ControlRequest> requests;

    ControlResponse operator()(const ControlRequest& request) {
        {
            const std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
            requests.push_back(request);
        }
        if (const auto* hold = std::get_if<ControlRequest::Hold>(&request.value)) {
            // Gives the tests an error that comes from the application and not from the
            // connection: a pid of -1 is refused, 4242 is accepted.
            if (hold->pid <= 0) return {ControlError::invalid("no such process")};
            return {statusWithHold(hold->id)};
        }
        // Reached by every request that is not a hold, so a release or a switch to on would get
        // the empty status too.
        return {ControlStatus{}};
    }
};

// Holds the folder and the one handler that all servers of a test report to, so requests are
// counted across servers.
class ControlServerTest : public testing::Test {
protected:
    std::string socketPath() const { return (folder.path() / "control.sock").string(); }

    std::unique_ptr<ServingThread> makeServer(const std::string& path) {
        // The handler holds a mutex and cannot be copied, so the lambda passes each call on to the
        // fixture's instance. The server must therefore be gone before the fixture is.
        return std::make_unique<ServingThread>(
            path, [this](const ControlRequest& request) { return handler(request); });
    }

    SocketFolder folder;
    RecordingHandler handler;
};

// Everything the peer sends until it closes.
std::string readToEnd(int fd) {
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // An error ends the loop as a close does, so after a reset the bytes received until then
        // are returned. There is no time-out: a peer that keeps the connection open keeps this
        // waiting.
        if (count <= 0) return received;
        received.append(buffer, static_cast<std::size_t>(count));
    }
}

void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only a part, hence the offset. MSG_NOSIGNAL makes writing to a closed peer
        // an error; the SIGPIPE it would otherwise raise would end the test program.
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;  // the server may close before taking everything
        sent += static_cast<std::size_t>(count);
    }
}

// Sends raw bytes, optionally ends the writing side, and returns all the server sent back.
std::string rawExchange(const std::string& path, const std::string& bytes, bool shutDownWriting) {
    const FileDescriptor fd = connectedSocket(path);
    sendAll(fd.get(), bytes);
    // Ends the sending direction only, so the reply can still be read. The server then sees the
    // end of the stream, the one sign of completeness for a request without a line feed.
    if (shutDownWriting) ::shutdown(fd.get(), SHUT_WR);
    return readToEnd(fd.get());
}

// Covers errors the client itself reports. One that the application reports arrives as a
// ControlResponse and counts as unexpected here; the substitute returned then normally makes the
// caller's comparison fail as well.
ControlError sendError(const ControlClient& client, const ControlRequest& request,
                       Seconds timeout = clientTimeout) {
    const auto reply = client.send(request, timeout);
    if (const auto* error = std::get_if<ControlError>(&reply)) return *error;
    ADD_FAILURE() << "expected an error, got " << std::get<ControlResponse>(reply).encoded();
    return ControlError::transport("(no error)");
}

TEST_F(ControlServerTest, AnswersOnTheLoopsThread) {
    auto server = makeServer(socketPath());
    server->start();
    const ControlClient client{socketPath()};
    EXPECT_TRUE(client.isServing());

    EXPECT_EQ(client.send(ControlRequest::hold("codex:s1", "codex", 4242), clientTimeout),
              ControlClient::Reply{ControlResponse{statusWithHold("codex:s1")}});
    // An error the application reports arrives inside the response, as invalid.
    EXPECT_EQ(client.send(ControlRequest::hold("codex:s2", "codex", -1), clientTimeout),
              ControlClient::Reply{ControlResponse{ControlError::invalid("no such process")}});

    const std::lock_guard lock(handler.mutex);
    ASSERT_EQ(handler.threads.size(), 2U);  // the isServing probe sent nothing
    for (const auto& thread : handler.threads)
        EXPECT_EQ(thread, server->loopThread());
}

// Socket activation: the service manager binds and listens, and a client may connect before
// the server exists; the adopted server answers it and leaves the manager's file in place.
TEST_F(ControlServerTest, AdoptedSocketAnswersQueuedClientsAndKeepsItsFile) {
    FileDescriptor listening = listeningSocket(socketPath(), 4);

    const ControlClient client{socketPath()};
    // The kernel completes a connect as soon as the queue has room, without an accept, so the
    // client can already send its request. Should it run only after adopt, the expected reply is
    // the same.
    auto early = std::async(std::launch::async, [&client] {
        return client.send(ControlRequest::status(), clientTimeout);
    });
    auto server = makeServer(socketPath());
    server->adopt(std::move(listening));
    EXPECT_EQ(early.get(), ControlClient::Reply{ControlResponse{ControlStatus{}}});
    EXPECT_EQ(client.send(ControlRequest::hold("codex:s1", "codex", 4242), clientTimeout),
              ControlClient::Reply{ControlResponse{statusWithHold("codex:s1")}});
    EXPECT_THROW(server->adopt(FileDescriptor{}), ControlServer::StartError);

    server->stop();
    EXPECT_TRUE(std::filesystem::exists(socketPath()));
}

TEST_F(ControlServerTest, FramesOneRequestAndOneReplyPerConnection) {
    auto server = makeServer(socketPath());
    server->start();
    const std::string statusReply = ControlResponse{ControlStatus{}}.encoded() + "\n";
    // The line feed comes from an ordinary literal joined to the raw one, since within a raw
    // string \n would be a backslash and an n.
    const std::string unreadable = R"({"error":"unreadable request","ok":false})"
                                   "\n";
    struct Case {
        std::string name;
        std::string bytes;
        bool shutDownWriting;
        std::string reply;
    };
    // An empty stream gets no reply at all, while a lone line feed is an empty request and gets a
    // refusal.
    const std::vector<Case> cases = {
        {"a request line", "{\"op\":\"status\"}\n", false, statusReply},
        {"a line feed alone", "\n", false, unreadable},
        {"no final line feed, writing side shut", R"({"op":"status"})", true, statusReply},
        {"bytes after the line feed are dropped", "{\"op\":\"status\"}\n{\"op\":\"on\"}\n", false,
         statusReply},
        {"an unknown op", "{\"op\":\"ON\"}\n", false, unreadable},
        {"not JSON", "hello\n", false, unreadable},
        {"an empty stream", "", true, ""},
        {"70 KB without a line feed: the cap cuts it and it does not decode",
         "{\"op\":\"release\",\"id\":\"" + std::string(70 * 1024, 'x') + "\"}\n", false,
         unreadable},
    };
    // Every case has its own connection and is read until the server closes it, so a second reply
    // on one connection would show as extra bytes.
    for (const auto& [name, bytes, shutDownWriting, reply] : cases) {
        EXPECT_EQ(rawExchange(socketPath(), bytes, shutDownWriting), reply) << name;
    }
    // Only the status requests reached the handler.
    const std::lock_guard lock(handler.mutex);
    // The plain line, the one without a line feed and the one with bytes after it. Had the second
    // line of the latter been taken as a request, there would be four.
    EXPECT_EQ(handler.requests.size(), 3U);
}

// A request that is not there at accept is watched for, answered, and its descriptor closed
// without a separate cancel; the next connection, likely with the same number, is served alike.
TEST_F(ControlServerTest, ConnectionsThatWaitForTheirRequestAreAnsweredOneAfterAnother) {
    auto server = makeServer(socketPath());
    server->start();
    const std::string statusReply = ControlResponse{ControlStatus{}}.encoded() + "\n";
    for (int connection = 0; connection < 5; ++connection) {
        const FileDescriptor fd = connectedSocket(socketPath());
        std::this_thread::sleep_for(20ms);  // the server has accepted and found nothing to read
        sendAll(fd.get(), "{\"op\":\"status\"}\n");
        // Returns only once the server has closed its side, so the rounds do not overlap.
        EXPECT_EQ(readToEnd(fd.get()), statusReply) << "connection " << connection;
    }
}

TEST_F(ControlServerTest, AnOversizedRequestFromTheClientGetsAClearRefusal) {
    auto server = makeServer(socketPath());
    server->start();
    const ControlClient client{socketPath()};
    // The server can refuse at its cap while the client is still sending, so the client has to
    // deliver the refusal and not a failed write. The status request after it shows that the
    // server goes on serving.
    EXPECT_EQ(client.send(ControlRequest::release(std::string(70 * 1024, 'x')), clientTimeout),
              ControlClient::Reply{ControlResponse{ControlError::invalid("unreadable request")}});
    EXPECT_EQ(client.send(ControlRequest::status(), clientTimeout),
              ControlClient::Reply{ControlResponse{ControlStatus{}}});
}

TEST_F(ControlServerTest, StalledConnectionsCostOtherClientsNothing) {
    auto server = makeServer(socketPath());
    server->start();
    // Holds the clients until the test ends, so that none closes its connection early. Ten send
    // nothing and one sends a byte every 900 ms, which covers both ways of being slow.
    std::vector<std::unique_ptr<StallingClient>> stalled;
    for (int silent = 0; silent < 10; ++silent)
        stalled.push_back(std::make_unique<StallingClient>(socketPath(), 0ms));
    stalled.push_back(std::make_unique<StallingClient>(socketPath(), 900ms));
    std::this_thread::sleep_for(100ms);  // the server has taken them all by now

    // With the hook's time-out: a reply that waits for a stalled client does not come.
    const ControlClient client{socketPath()};
    Clock::duration slowest{};
    auto timed = [&](const ControlRequest& request) {
        const auto start = Clock::now();
        const auto response = client.send(request, Seconds{1.0});
        // Keeps the longest trip: 3 ms followed by 5 ms leaves 5 ms, and a fast second request
        // cannot hide a slow first one.
        slowest = std::max(slowest, Clock::now() - start);
        return response;
    };
    EXPECT_EQ(timed(ControlRequest::status()),
              ControlClient::Reply{ControlResponse{ControlStatus{}}});
    EXPECT_EQ(timed(ControlRequest::hold("claude-code:s1", "claude-code", 4242)),
              ControlClient::Reply{ControlResponse{statusWithHold("claude-code:s1")}});
    const double milliseconds = std::chrono::duration<double, std::milli>(slowest).count();
    RecordProperty("slowest_round_trip_ms", std::to_string(milliseconds));
    std::printf("slowest round trip beside 11 stalled connections: %.2f ms\n", milliseconds);
    // Loose: a round trip that had waited for a stalled connection would take its second.
    EXPECT_LT(slowest, 500ms);
}

// The second runs from the accept and is not extended by incoming bytes. If each byte restarted
// it, the client that sends every 0.3 s would never be cut.
TEST_F(ControlServerTest, AConnectionIsCutUnansweredASecondAfterItsAccept) {
    auto server = makeServer(socketPath());
    server->start();
    struct Case {
        std::string name;
        std::chrono::milliseconds every;
    };
    const std::vector<Case> cases = {
        {"silent", 0ms},
        {"a byte every 0.3 s", 300ms},
        {"a byte every 0.9 s", 900ms},
    };
    std::vector<std::unique_ptr<StallingClient>> clients;
    // All connections are opened before the first wait, so their seconds overlap and the test
    // takes about one second instead of three.
    for (const auto& stalling : cases)
        clients.push_back(std::make_unique<StallingClient>(socketPath(), stalling.every));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto [received, after] = clients[index]->cut();
        EXPECT_EQ(received, "") << cases[index].name;
        // The limits leave 100 ms below the second for the two sides' different starting points
        // and 500 ms above it for a busy machine.
        EXPECT_GE(after, 900ms) << cases[index].name;
        EXPECT_LT(after, 1500ms) << cases[index].name;
    }
    const std::lock_guard lock(handler.mutex);
    EXPECT_TRUE(handler.requests.empty());
}

// Linux's sun_path holds 108 bytes: 107 and the terminating zero.
TEST_F(ControlServerTest, PathsUpTo107BytesWorkOnBothEnds) {
    for (const std::size_t length : {std::size_t{103}, std::size_t{104}, std::size_t{107}}) {
        const std::string fits = folder.pathOfLength(length);
        auto server = makeServer(fits);
        server->start();
        EXPECT_EQ(ControlClient{fits}.send(ControlRequest::status(), clientTimeout),
                  ControlClient::Reply{ControlResponse{ControlStatus{}}})
            << length;
        server->stop();
    }

    // These 108 bytes would fill sun_path and leave no room for the terminating zero.
    const std::string tooLong = folder.pathOfLength(108);
    auto refused = makeServer(tooLong);
    try {
        refused->start();
        ADD_FAILURE() << "a 108-byte path started";
    } catch (const ControlServer::StartError& error) {
        EXPECT_EQ(error.kind, ControlServer::StartError::Kind::failed);
        // Searched for and not compared whole, as the description may put other words around the
        // message.
        EXPECT_NE(error.description().find("socket path too long: " + tooLong), std::string::npos)
            << error.description();
    }
    EXPECT_FALSE(std::filesystem::exists(tooLong));

    const ControlClient client{tooLong};
    EXPECT_FALSE(client.isServing());
    // The client names the path as the reason instead of saying that nothing is running, although
    // no server is there either.
    EXPECT_EQ(sendError(client, ControlRequest::status()),
              ControlError::transport("socket path too long: " + tooLong));
}

TEST_F(ControlServerTest, ReplacesAStaleSocketFileAndServesItWithMode0600) {
    {
        // A socket file whose server is gone without removing it, as after a crash.
        const FileDescriptor crashed = listeningSocket(socketPath(), 1);
    }
    // Closing the descriptor left the file in place, and a plain bind would fail on it with
    // EADDRINUSE, so the server has to clear it away first.
    ASSERT_TRUE(std::filesystem::exists(socketPath()));
    EXPECT_FALSE(ControlClient{socketPath()}.isServing());

    auto server = makeServer(socketPath());
    server->start();
    struct stat info {};
    ASSERT_EQ(::stat(socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask 07777 takes in the setuid, setgid and sticky bits as well, so none of them may be
    // set.
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    EXPECT_EQ(ControlClient{socketPath()}.send(ControlRequest::status(), clientTimeout),
              ControlClient::Reply{ControlResponse{ControlStatus{}}});
}

// The counterpart of the stale file: a socket file exists in both cases, but here something
// answers behind it, so it must not be replaced.
TEST_F(ControlServerTest, ASecondServerFindsTheFirstInUseAndLeavesItServing) {
    auto first = makeServer(socketPath());
    first->start();
    auto second = makeServer(socketPath());
    // Caught by hand because EXPECT_THROW checks only the type, and the kind of the error is what
    // matters here.
    try {
        second->start();
        ADD_FAILURE() << "the second server started";
    } catch (const ControlServer::StartError& error) {
        EXPECT_EQ(error, (ControlServer::StartError{ControlServer::StartError::Kind::inUse, {}}));
    }
    second.reset();  // stopping a server that never started removes nothing
    EXPECT_EQ(ControlClient{socketPath()}.send(ControlRequest::status(), clientTimeout),
              ControlClient::Reply{ControlResponse{ControlStatus{}}});
}

TEST_F(ControlServerTest, CreatesMissingFoldersPrivateToTheUser) {
    const auto nested = folder.path() / "share" / "Tovo";
    auto server = makeServer((nested / "control.sock").string());
    server->start();
    // Both levels are checked, since a parent made along the way could have been left with the
    // umask's mode, such as 0755.
    for (const auto& created : {folder.path() / "share", nested}) {
        struct stat info {};
        ASSERT_EQ(::stat(created.c_str(), &info), 0) << created;
        EXPECT_EQ(info.st_mode & 07777, 0700U) << created;
    }
}

TEST_F(ControlServerTest, StopRemovesTheSocketAndIsHarmlessTwice) {
    // One object passes through stop, start, stop, stop and start again, so state left over from
    // one phase would show in the next.
    auto server = makeServer(socketPath());
    const ControlClient client{socketPath()};
    server->stop();  // never started
    server->start();
    ASSERT_TRUE(client.isServing());
    server->stop();
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    EXPECT_FALSE(client.isServing());
    server->stop();
    EXPECT_EQ(sendError(client, ControlRequest::status()), ControlError::notRunning());

    server->start();  // a stopped server can serve again
    EXPECT_TRUE(client.isServing());
    std::filesystem::remove(socketPath());  // even without its file, it will not start twice
    EXPECT_THROW(server->start(), ControlServer::StartError);
    server.reset();  // destruction stops
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
}

TEST_F(ControlServerTest, ServesASocketHandedOverListeningAndLeavesItsFile) {
    // As the service manager hands it over: bound, listening, blocking.
    FileDescriptor listening = boundSocket(socketPath(), SOCK_STREAM);
    ASSERT_EQ(::listen(listening.get(), 16), 0);
    auto server = makeServer(socketPath());
    server->adopt(std::move(listening));
    const ControlClient client{socketPath()};
    EXPECT_EQ(client.send(ControlRequest::status(), clientTimeout),
              ControlClient::Reply{ControlResponse{ControlStatus{}}});
    // An adopted server counts as started, so it cannot also open a socket of its own.
    EXPECT_THROW(server->start(), ControlServer::StartError);
    server->stop();
    // The file is the manager's, which listens on it again for the next start.
    EXPECT_TRUE(std::filesystem::exists(socketPath()));

    // One message covers all three cases below, so the comparison with the whole error holds for
    // each of them.
    const std::string refusal = "the socket handed over is not a listening Unix stream socket";
    struct Case {
        std::string name;
        std::function<FileDescriptor()> make;
    };
    // The bound sockets have file names of their own because control.sock still exists from the
    // first part and bind fails on an existing path. Each descriptor is made only when its case
    // runs and is then handed to adopt.
    const std::vector<Case> cases = {
        {"bound, not listening",
         [&] { return boundSocket((folder.path() / "idle.sock").string(), SOCK_STREAM); }},
        {"a datagram socket",
         [&] { return boundSocket((folder.path() / "datagram.sock").string(), SOCK_DGRAM); }},
        {"not a socket", [] { return FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }},
    };
    for (const auto& [name, make] : cases) {
        auto refused = makeServer(socketPath());
        try {
            refused->adopt(make());
            ADD_FAILURE() << name << " was adopted";
        } catch (const ControlServer::StartError& error) {
            EXPECT_EQ(error,
                      (ControlServer::StartError{ControlServer::StartError::Kind::failed, refusal}))
                << name;
        }
    }
}

TEST_F(ControlServerTest, AConnectionFromAnotherUserIsClosedUnanswered) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto server = makeServer(socketPath());
    server->start();
    // Let the other user reach the socket, so that only the peer check stands in the way.
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(socketPath().c_str(), 0666);

    // Prepared before fork: the child of a threaded process should not allocate.
    const std::string path = socketPath();
    const std::string request = "{\"op\":\"status\"}\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is changed, the process has lost the right to change
        // its group. Exit status 2 tells a failed switch from 1, which means that a byte came
        // back.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const FileDescriptor fd = connectedSocket(path);
        // The server may already have closed; either way not one byte may come back.
        ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
        // A read of 0 is an orderly close and -1 an error such as a reset; both count as
        // unanswered. The child leaves through _exit, which skips the exit handlers and buffered
        // output copied from the parent.
        char byte = 0;
        ::_exit(::read(fd.get(), &byte, 1) <= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::lock_guard lock(handler.mutex);
    EXPECT_TRUE(handler.requests.empty());
}

// A listener that does one thing with each connection, standing in for a broken server.
class RawServer {
public:
    RawServer(const std::string& path, std::function<void(int)> answer)
        : listening_(listeningSocket(path, 4)) {
        // Started in the body, when listening_ is ready. The thread serves a single connection,
        // whose descriptor closes as soon as answer returns, and that close is what the client
        // sees.
        thread_ = std::thread([this, answer = std::move(answer)] {
            const FileDescriptor connection(::accept(listening_.get(), nullptr, nullptr));
            if (connection) answer(connection.get());
        });
    }
    // The shutdown wakes an accept that is still blocked because no client came; without it the
    // join could wait forever. The join has to come before the members go, since the thread uses
    // listening_.
    ~RawServer() {
        ::shutdown(listening_.get(), SHUT_RDWR);
        thread_.join();
    }

private:
    FileDescriptor listening_;
    std::thread thread_;
};

// Also ends at a close or an error and returns what came until then. The answers read the whole
// request first, because on Linux closing a Unix socket with unread data gives the peer ECONNRESET
// in place of a plain end of stream.
std::string readLine(int fd) {
    std::string line;
    char byte = 0;
    while (::read(fd, &byte, 1) == 1 && byte != '\n')
        line.push_back(byte);
    return line;
}

TEST_F(ControlServerTest, ClientErrorsNameWhatWentWrong) {
    const ControlClient client{socketPath()};
    EXPECT_FALSE(client.isServing());
    EXPECT_EQ(sendError(client, ControlRequest::status()), ControlError::notRunning());
    EXPECT_EQ(ControlError::notRunning().message(), "Tovo is not running");

    // A connect to a regular file is refused, and the client reports that just as it does a
    // missing file.
    std::ofstream(socketPath()) << "not a socket";
    EXPECT_FALSE(client.isServing());
    EXPECT_EQ(sendError(client, ControlRequest::status()), ControlError::notRunning());
    // The servers below bind to this path, which fails while any file is there.
    std::filesystem::remove(socketPath());

    struct Case {
        std::string name;
        std::function<void(int)> answer;
        ControlError error;
    };
    const std::vector<Case> cases = {
        {"closes unanswered", [](int fd) { readLine(fd); }, ControlError::transport("no reply")},
        {"answers garbage",
         [](int fd) {
             readLine(fd);
             const std::string reply = "garbage\n";
             ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
         },
         ControlError::transport("unreadable reply")},
        {"answers a status without its keys",
         [](int fd) {
             readLine(fd);
             const std::string reply = "{\"ok\":true}\n";
             ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
         },
         ControlError::transport("unreadable reply")},
    };
    for (const auto& [name, answer, error] : cases) {
        // The constructor has the socket listening before it returns, so the client can connect
        // even if the thread has not reached accept yet.
        const RawServer server(socketPath(), answer);
        EXPECT_EQ(sendError(client, ControlRequest::status()), error) << name;
        // RawServer leaves its socket file behind, and the bind of the next case would fail on it.
        std::filesystem::remove(socketPath());
    }
}

TEST_F(ControlServerTest, AClientReadsAReplyThatArrivesInPieces) {
    // The server's lambda refers to this string, so it is declared first and outlives the server,
    // whose destructor joins the thread.
    const std::string reply = ControlResponse{statusWithHold("codex:s1")}.encoded() + "\n";
    const RawServer server(socketPath(), [&reply](int fd) {
        readLine(fd);
        // Rounded down, with the rest in the second piece: 7 bytes would go as 3 and 4.
        const std::size_t half = reply.size() / 2;
        ::send(fd, reply.data(), half, MSG_NOSIGNAL);
        // The pause lets the first half arrive alone, so a client that took a single read for the
        // whole reply would find it unreadable.
        std::this_thread::sleep_for(100ms);
        ::send(fd, reply.data() + half, reply.size() - half, MSG_NOSIGNAL);
    });
    EXPECT_EQ(ControlClient{socketPath()}.send(ControlRequest::status(), clientTimeout),
              ControlClient::Reply{ControlResponse{statusWithHold("codex:s1")}});
}

// Socket activation before the application is up: a connect that finds the backlog full
// waits for room within its time-out and then goes on as usual.
TEST_F(ControlServerTest, AClientWhoseConnectFindsTheBacklogFullIsAnsweredOnceThereIsRoom) {
    // On Linux a backlog of 0 still admits one waiting connection, since the queue counts as full
    // only when its length exceeds the backlog.
    FileDescriptor listening = listeningSocket(socketPath(), 0);
    const FileDescriptor queued = connectedSocket(socketPath());  // fills the backlog

    auto waiting = std::async(std::launch::async, [this] {
        return ControlClient{socketPath()}.send(ControlRequest::status(), clientTimeout);
    });
    // Still waiting after 200 ms, where a client that took the full backlog for a missing server
    // would have returned with an error.
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    auto server = makeServer(socketPath());
    // The server first takes the queued connection, which makes room. That one never sends a
    // request, so the waiting client must be served beside it.
    server->adopt(std::move(listening));
    // Longer than the client's own 2 s, so a client that gives up is ready too, and the comparison
    // below then shows its error.
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), ControlClient::Reply{ControlResponse{ControlStatus{}}});
}

TEST_F(ControlServerTest, AClientOfAServerThatNeverAcceptsGivesUpAtItsTimeOut) {
    // On Linux a connect waits while the backlog is full; the client's time-out bounds it.
    const FileDescriptor listening = listeningSocket(socketPath(), 0);
    const FileDescriptor queued = connectedSocket(socketPath());  // fills the backlog

    const auto start = Clock::now();
    // No connection came about, so the error is the one for a missing server and not a transport
    // error.
    EXPECT_EQ(sendError(ControlClient{socketPath()}, ControlRequest::status(), Seconds{0.3}),
              ControlError::notRunning());
    // Far above the 0.3 s asked for, to allow for a busy machine, yet enough to show that the wait
    // is bounded.
    EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
}  // namespace tovo
