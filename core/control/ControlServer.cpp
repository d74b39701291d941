#include "core/control/ControlServer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/control/ControlFraming.h"

namespace tovo {

namespace {

constexpr int backlog = 16;
// From accept to the last byte of the reply.
constexpr std::chrono::milliseconds requestDeadline{1000};
constexpr Seconds probeTimeout{1.0};
// After an accept failure that leaves the connection pending (no descriptors left), wait this
// long before the next try instead of spinning on a listening socket that stays readable.
constexpr Seconds acceptRetry{0.1};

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

int socketOption(int fd, int option) {
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, option, &value, &size) != 0) return -1;
    return value;
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Which file sits at path: a removed or replaced socket file shows as another or none.
std::optional<std::pair<dev_t, ino_t>> fileAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair{status.st_dev, status.st_ino};
}

}  // namespace

ControlServer::StartError::StartError(Kind why, std::string failure)
    : std::runtime_error(why == Kind::inUse ? "another Tovo already answers on this socket"
                                            : failure),
      kind(why), text(std::move(failure)) {}

struct ControlServer::Connection {
    Connection(FileDescriptor accepted, Clock::time_point cutAt)
        : fd(std::move(accepted)), deadline(cutAt) {}

    FileDescriptor fd;
    Clock::time_point deadline;
    ControlFraming::MessageCollector request;
    std::optional<std::string> reply;  // with its line feed, once the handler has answered
    std::size_t written = 0;
    bool watchingWritable = false;
    Registration watch;  // declared after fd: cancelled before fd closes

    Progress readRequest();
    Progress writeReply();
};

ControlServer::Progress ControlServer::Connection::readRequest() {
    char buffer[ControlFraming::chunkSize];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && wouldBlock(errno)) return Progress::waiting;
        // The end of the stream or an error ends the request with what came so far.
        if (count <= 0) return Progress::done;
        if (request.add({buffer, static_cast<std::size_t>(count)})) return Progress::done;
    }
}

ControlServer::Progress ControlServer::Connection::writeReply() {
    while (written < reply->size()) {
        // MSG_NOSIGNAL: a peer that went away fails this write instead of killing the process.
        const ssize_t count = ::send(fd.get(), reply->data() + written, reply->size() - written,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && wouldBlock(errno)) return Progress::waiting;
        if (count <= 0) return Progress::failed;
        written += static_cast<std::size_t>(count);
    }
    return Progress::done;
}

ControlServer::ControlServer(std::string path, MainLoop& loop, Handler handler)
    : path_(std::move(path)), loop_(loop), handler_(std::move(handler)), user_(::getuid()) {}

ControlServer::~ControlServer() {
    stop();
}

void ControlServer::start() {
    // Already serving: the path is in use, by this server.
    if (listening_ || somethingListens(path_)) throw StartError{StartError::Kind::inUse, {}};
    serve(bindPath(), true);
}

// Binds a listening socket at path_, in place of whatever is there, and notes which file it is.
FileDescriptor ControlServer::bindPath() {
    ::unlink(path_.c_str());
    createPrivateFolders(std::filesystem::path(path_).parent_path());

    FileDescriptor listening = streamSocket(SOCK_NONBLOCK);
    if (!listening) throw failedCall("socket");
    const auto address = ControlFraming::socketAddress(path_);
    if (const auto* error = std::get_if<ControlError>(&address)) {
        throw failed("transport error: " + error->message());
    }
    if (const int error = bindPrivately(listening.get(), std::get<sockaddr_un>(address));
        error != 0) {
        throw failed("bind: " + std::to_string(error));
    }
    ::chmod(path_.c_str(), 0600);
    if (::listen(listening.get(), backlog) != 0) {
        const StartError error = failedCall("listen");
        ::unlink(path_.c_str());
        throw error;
    }
    bound_ = fileAt(path_);
    return listening;
}

bool ControlServer::servesItsFile() const {
    return bound_ && fileAt(path_) == bound_;
}

bool ControlServer::restore() {
    if (!listening_ || path_.empty() || servesItsFile()) return false;
    FileDescriptor listening = bindPath();
    // Whoever connected through the old file is answered; the old socket takes no one else.
    while (acceptOne()) {
    }
    listeningWatch_.reset();
    acceptPause_.reset();
    listening_ = std::move(listening);
    ownsFile_ = true;
    watchListening();
    return true;
}

void ControlServer::adopt(FileDescriptor listening) {
    if (listening_) throw StartError{StartError::Kind::inUse, {}};
    const int fd = listening.get();
    if (socketOption(fd, SO_DOMAIN) != AF_UNIX || socketOption(fd, SO_TYPE) != SOCK_STREAM ||
        socketOption(fd, SO_ACCEPTCONN) != 1) {
        throw failed("the socket handed over is not a listening Unix stream socket");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throw failedCall("fcntl");
    bound_ = fileAt(path_);
    serve(std::move(listening), false);
}

void ControlServer::serve(FileDescriptor listening, bool ownsFile) {
    listening_ = std::move(listening);
    ownsFile_ = ownsFile;
    watchListening();
    if (!listeningWatch_) {
        stop();
        throw failed("the main loop cannot watch the socket");
    }
}

void ControlServer::stop() {
    if (!listening_) return;
    listeningWatch_.reset();
    acceptPause_.reset();
    deadlineTimer_.reset();
    connections_.clear();
    listening_.reset();
    // A file that replaced this server's own is left to whoever made it.
    if (ownsFile_ && servesItsFile()) ::unlink(path_.c_str());
    ownsFile_ = false;
    bound_.reset();
}

void ControlServer::watchListening() {
    listeningWatch_ =
        loop_.watchReadable(listening_.get(), [this] { static_cast<void>(acceptOne()); });
}

// One connection per wakeup; the watch is level-triggered, so the loop comes back for the next.
// False when none was waiting.
bool ControlServer::acceptOne() {
    const int fd = ::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        const bool transient = wouldBlock(error) || error == EINTR || error == ECONNABORTED;
        if (!transient) pauseAccepting();
        return error == EINTR || error == ECONNABORTED;
    }
    FileDescriptor connection(fd);
    if (!peerIsUser(fd, user_)) return true;
    const std::uint64_t id = nextConnection_++;
    connections_.emplace(
        id, std::make_unique<Connection>(std::move(connection), Clock::now() + requestDeadline));
    progress(id);
    return true;
}

void ControlServer::pauseAccepting() {
    listeningWatch_.reset();
    acceptPause_ = loop_.repeating(acceptRetry, Seconds{0}, [this] {
        acceptPause_.reset();
        watchListening();
    });
}

// Reads and answers as far as the connection allows without waiting, and watches it for the
// rest; a connection that is done, or failed, is closed.
void ControlServer::progress(std::uint64_t id) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    if (!found->second->reply) {
        const Progress read = found->second->readRequest();
        if (read == Progress::waiting) {
            if (!watch(id, *found->second, false)) close(id);
            return;
        }
        auto reply = replyTo(found->second->request.take());
        // The handler may have stopped the server.
        found = connections_.find(id);
        if (found == connections_.end()) return;
        if (!reply) {
            close(id);
            return;
        }
        reply->push_back('\n');
        found->second->reply = std::move(reply);
    }
    Connection& connection = *found->second;
    if (connection.writeReply() == Progress::waiting && watch(id, connection, true)) return;
    close(id);
}

// The deadline timer goes with the last connection, so an idle server never wakes.
void ControlServer::close(std::uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    loop_.closeWatched(connection.watch, connection.fd);
    connections_.erase(found);
    if (connections_.empty()) deadlineTimer_.reset();
}

bool ControlServer::watch(std::uint64_t id, Connection& connection, bool writing) {
    if (connection.watch && connection.watchingWritable == writing) return true;
    connection.watch.reset();
    auto onReady = [this, id] { progress(id); };
    connection.watch = writing ? loop_.watchWritable(connection.fd.get(), onReady)
                               : loop_.watchReadable(connection.fd.get(), onReady);
    connection.watchingWritable = writing;
    armDeadline();
    return static_cast<bool>(connection.watch);
}

// The reply line to a request message; nothing when there is no message, the handler fails
// or the reply cannot be encoded.
std::optional<std::string> ControlServer::replyTo(const std::optional<std::string>& message) {
    if (!message) return std::nullopt;
    try {
        auto decoded = ControlRequest::decode(*message);
        if (const auto* request = std::get_if<ControlRequest>(&decoded)) {
            return handler_(*request).encoded();
        }
        return ControlResponse{ControlError::invalid("unreadable request")}.encoded();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One timer serves every deadline: it is armed for the oldest connection and, when it fires,
// cuts what has expired and arms for the next. Connections that finish leave it as it is.
void ControlServer::armDeadline() {
    if (deadlineTimer_ || connections_.empty()) return;
    const auto wait = connections_.begin()->second->deadline - Clock::now();
    deadlineTimer_ = loop_.repeating(std::max(Seconds{wait}, Seconds{0.001}), Seconds{0},
                                     [this] { cutExpired(); });
}

void ControlServer::cutExpired() {
    deadlineTimer_.reset();
    const auto now = Clock::now();
    while (!connections_.empty() && connections_.begin()->second->deadline <= now) {
        connections_.erase(connections_.begin());
    }
    armDeadline();
}

}  // namespace tovo
