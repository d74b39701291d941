#include "core/control/ControlServer.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>

#include "core/control/ControlFraming.h"
#include "core/platform/FileDescriptor.h"

namespace tovo {

namespace {

constexpr int backlog = 16;
constexpr Seconds connectionTimeout{1.0};
constexpr Seconds probeTimeout{1.0};
// After an accept failure that leaves the connection pending (no descriptors left), wait this
// long before the next try instead of spinning on a listening socket that stays readable.
constexpr int acceptRetryMilliseconds = 100;

ControlServer::StartError failed(std::string text) {
    return {ControlServer::StartError::Kind::failed, std::move(text)};
}

ControlServer::StartError failedCall(const char* call) {
    return failed(std::string(call) + ": " + std::to_string(errno));
}

FileDescriptor streamSocket(int flags = 0) {
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
}

bool somethingListens(const std::string& path) {
    const auto address = ControlFraming::socketAddress(path);
    if (!std::holds_alternative<sockaddr_un>(address)) return false;
    const FileDescriptor probe = streamSocket();
    if (!probe) return false;
    ControlFraming::setTimeouts(probe.get(), probeTimeout);
    const int error = ControlFraming::connectTo(probe.get(), std::get<sockaddr_un>(address));
    // EAGAIN: a live server whose backlog is full.
    return error == 0 || error == EAGAIN;
}

// Like mkdir -p, but every folder made here is private to the user.
void createPrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error)) return;
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        createPrivateFolders(folder.parent_path());
    }
    ::mkdir(folder.c_str(), 0700);
}

// umask is process-wide. start() runs on the main thread at launch, before Tovo has started
// any thread that creates files, so no other file can be made under this mask meanwhile; and
// under it the socket file is born 0600, never reachable by others even for a moment.
int bindPrivately(int fd, const sockaddr_un& address) {
    const mode_t previous = ::umask(077);
    const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::umask(previous);
    return result == 0 ? 0 : error;
}

bool peerIsUser(int fd, uid_t user) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == user;
}

void sleepMilliseconds(int milliseconds) {
    const timespec duration{0, static_cast<long>(milliseconds) * 1'000'000};
    ::nanosleep(&duration, nullptr);
}

}  // namespace

std::string ControlServer::StartError::description() const {
    return kind == Kind::inUse ? "another Tovo already answers on this socket" : text;
}

struct ControlServer::Serving {
    std::string path;
    HandlerQueue handlerQueue;
    Handler handler;
    FileDescriptor listening;
    FileDescriptor wakeRead;
    FileDescriptor wakeWrite;
    uid_t user = ::getuid();  // the only user whose processes are answered

    std::atomic<bool> stopping{false};
    std::mutex mutex;  // guards the two below and the change of stopping
    bool waitingOnHandler = false;
    int connection = -1;  // the connection being served, so stop() can cut it short

    void run();
    void acceptOne();
    void serve(int fd);
    std::optional<ControlResponse> respond(const ControlRequest& request);
    void pauseAfterAcceptFailure() const;
};

ControlServer::ControlServer(std::string path, HandlerQueue handlerQueue, Handler handler)
    : path_(std::move(path)), handlerQueue_(std::move(handlerQueue)), handler_(std::move(handler)) {
}

ControlServer::~ControlServer() {
    stop();
}

void ControlServer::start() {
    // Already serving: the path is in use, by this server.
    if (thread_.joinable() || somethingListens(path_))
        throw StartError{StartError::Kind::inUse, {}};
    ::unlink(path_.c_str());
    createPrivateFolders(std::filesystem::path(path_).parent_path());

    auto serving = std::make_shared<Serving>();
    serving->path = path_;
    serving->handlerQueue = handlerQueue_;
    serving->handler = handler_;

    serving->listening = streamSocket(SOCK_NONBLOCK);
    if (!serving->listening) throw failedCall("socket");
    const auto address = ControlFraming::socketAddress(path_);
    if (const auto* error = std::get_if<ControlError>(&address)) {
        throw failed("transport error: " + error->message());
    }
    if (const int error = bindPrivately(serving->listening.get(), std::get<sockaddr_un>(address));
        error != 0) {
        throw failed("bind: " + std::to_string(error));
    }
    // From here on a failure also removes the file this start made.
    auto failedAfterBind = [&](StartError error) {
        serving->listening.reset();
        ::unlink(path_.c_str());
        return error;
    };
    ::chmod(path_.c_str(), 0600);
    if (::listen(serving->listening.get(), backlog) != 0)
        throw failedAfterBind(failedCall("listen"));

    try {
        serveOn(std::move(serving));
    } catch (const StartError& error) {
        throw failedAfterBind(error);
    }
    ownsSocketFile_ = true;
}

void ControlServer::adopt(FileDescriptor listening) {
    if (thread_.joinable()) throw StartError{StartError::Kind::inUse, {}};
    // The loop's accept must never block on a connection that went away meanwhile.
    const int flags = ::fcntl(listening.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listening.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        throw failedCall("fcntl");
    auto serving = std::make_shared<Serving>();
    serving->path = path_;
    serving->handlerQueue = handlerQueue_;
    serving->handler = handler_;
    serving->listening = std::move(listening);
    serveOn(std::move(serving));
    ownsSocketFile_ = false;
}

void ControlServer::serveOn(std::shared_ptr<Serving> serving) {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw failedCall("pipe");
    serving->wakeRead.reset(wake[0]);
    serving->wakeWrite.reset(wake[1]);
    try {
        thread_ = std::thread([serving] { serving->run(); });
    } catch (const std::system_error& error) {
        throw failed(std::string("thread: ") + error.what());
    }
    serving_ = std::move(serving);
}

void ControlServer::stop() {
    if (!thread_.joinable()) return;
    bool waitingOnHandler = false;
    {
        const std::lock_guard lock(serving_->mutex);
        serving_->stopping = true;
        waitingOnHandler = serving_->waitingOnHandler;
        if (serving_->connection >= 0) ::shutdown(serving_->connection, SHUT_RDWR);
    }
    const char wake = 1;
    [[maybe_unused]] const auto ignored = ::write(serving_->wakeWrite.get(), &wake, 1);
    // Joining a thread that waits for the handler queue would deadlock when stop() runs on
    // that queue's thread. It can no longer reach the handler; let it finish by itself.
    if (waitingOnHandler) {
        thread_.detach();
    } else {
        thread_.join();
    }
    if (ownsSocketFile_) ::unlink(path_.c_str());
    serving_.reset();
}

void ControlServer::Serving::run() {
    ::pthread_setname_np(::pthread_self(), "tovo.control");
    pollfd watched[2] = {{listening.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
    while (!stopping) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno != EINTR) sleepMilliseconds(acceptRetryMilliseconds);
            continue;
        }
        if (watched[1].revents != 0) break;
        acceptOne();
    }
}

// Serves one pending connection; poll() tells when the next is there.
void ControlServer::Serving::acceptOne() {
    const int fd = ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        const bool transient =
            errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
        if (!transient) pauseAfterAcceptFailure();
        return;
    }
    FileDescriptor connectionFd(fd);
    {
        const std::lock_guard lock(mutex);
        if (stopping) return;
        connection = fd;
    }
    serve(fd);
    const std::lock_guard lock(mutex);
    connection = -1;
}

void ControlServer::Serving::pauseAfterAcceptFailure() const {
    pollfd wake{wakeRead.get(), POLLIN, 0};
    ::poll(&wake, 1, acceptRetryMilliseconds);
}

// Linux connections do not inherit O_NONBLOCK from the listening socket, so fd blocks.
void ControlServer::Serving::serve(int fd) {
    if (!peerIsUser(fd, user)) return;
    ControlFraming::setTimeouts(fd, connectionTimeout);
    const auto message = ControlFraming::readMessage(fd);
    if (!message) return;

    std::optional<ControlResponse> response;
    auto decoded = ControlRequest::decode(*message);
    if (const auto* request = std::get_if<ControlRequest>(&decoded)) {
        response = respond(*request);
    } else {
        response = ControlResponse{ControlError::invalid("unreadable request")};
    }
    if (!response) return;

    std::string text;
    try {
        text = response->encoded();
    } catch (...) {
        return;  // nothing is written when encoding fails
    }
    ControlFraming::writeMessage(fd, text);
}

// Hops to the handler's thread and waits there; nothing when the server stops meanwhile or
// the handler fails.
std::optional<ControlResponse> ControlServer::Serving::respond(const ControlRequest& request) {
    {
        const std::lock_guard lock(mutex);
        if (stopping) return std::nullopt;
        waitingOnHandler = true;
    }
    std::optional<ControlResponse> response;
    try {
        handlerQueue([&] {
            if (stopping) return;
            try {
                response = handler(request);
            } catch (...) {
                response.reset();
            }
        });
    } catch (...) {
        response.reset();
    }
    const std::lock_guard lock(mutex);
    waitingOnHandler = false;
    return response;
}

}  // namespace tovo
