#include "core/control/ControlFraming.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tovo::ControlFraming {

bool MessageCollector::add(std::string_view chunk) {
    if (complete_) return true;
    if (const auto lineFeed = chunk.find('\n'); lineFeed != std::string_view::npos) {
        message_.append(chunk.substr(0, lineFeed));
        complete_ = true;
    } else {
        message_.append(chunk);
        complete_ = message_.size() >= messageCap;
    }
    return complete_;
}

std::optional<std::string> MessageCollector::take() {
    if (message_.empty() && !complete_) return std::nullopt;
    return std::move(message_);
}

std::optional<std::string> readMessage(const ChunkReader& read) {
    MessageCollector collector;
    char buffer[chunkSize];
    for (;;) {
        const long count = read(buffer, sizeof buffer);
        if (count <= 0) break;
        if (collector.add({buffer, static_cast<std::size_t>(count)})) break;
    }
    return collector.take();
}

namespace {

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Whether fd turned ready for events (or hung up, or failed) within timeout.
bool waitFor(int fd, short events, Seconds timeout) {
    const double whole = std::trunc(timeout.count());
    const timespec limit{static_cast<time_t>(whole),
                         static_cast<long>((timeout.count() - whole) * 1'000'000'000)};
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = ::ppoll(&watched, 1, &limit, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

}  // namespace

std::optional<std::string> readMessage(int fd, Seconds timeout) {
    // A reply cannot be there the moment its request has gone, so the first read waits first;
    // after a chunk the next is often there already.
    bool waitFirst = true;
    return readMessage([fd, timeout, &waitFirst](char* buffer, std::size_t capacity) -> long {
        for (;;) {
            if (waitFirst && !waitFor(fd, POLLIN, timeout)) return -1;
            const ssize_t count = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
            waitFirst = count < 0 && wouldBlock(errno);
            if (waitFirst || (count < 0 && errno == EINTR)) continue;
            return count;
        }
    });
}

bool writeMessage(int fd, std::string_view text, Seconds timeout) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text).push_back('\n');
    std::size_t written = 0;
    while (written < line.size()) {
        // MSG_NOSIGNAL: a peer that went away fails this write instead of killing the process.
        const ssize_t count =
            ::send(fd, line.data() + written, line.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && wouldBlock(errno) && waitFor(fd, POLLOUT, timeout)) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

void setTimeouts(int fd, Seconds timeout) {
    const double whole = std::trunc(timeout.count());
    timeval value{};
    value.tv_sec = static_cast<time_t>(whole);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() - whole) * 1'000'000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

std::variant<sockaddr_un, ControlError> socketAddress(const std::string& path) {
    // An empty path would name a socket in Linux's abstract namespace, which has no file and
    // no permissions; it names no socket file here.
    if (path.empty()) return ControlError::transport("socket path is empty");
    if (path.size() > longestPath) return ControlError::transport("socket path too long: " + path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

int connectTo(int fd, const sockaddr_un& address) {
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0
                                                                                           : errno;
}

// A full backlog fails a non-blocking connect at once, and Linux gives no way to wait for room
// but a blocking connect, bounded by the send time-out.
int connectWithin(int fd, const sockaddr_un& address, Seconds timeout) {
    const int error = connectTo(fd, address);
    if (error != EAGAIN) return error;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    setTimeouts(fd, timeout);
    const int waited = connectTo(fd, address);
    if (::fcntl(fd, F_SETFL, flags) != 0) return errno;
    return waited;
}

}  // namespace tovo::ControlFraming
