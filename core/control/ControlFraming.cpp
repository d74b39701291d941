#include "core/control/ControlFraming.h"

#include <cerrno>
#include <cmath>
#include <cstring>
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

std::optional<std::string> readMessage(int fd) {
    return readMessage([fd](char* buffer, std::size_t capacity) -> long {
        for (;;) {
            const ssize_t count = ::read(fd, buffer, capacity);
            if (count < 0 && errno == EINTR) continue;
            return count;
        }
    });
}

bool writeMessage(int fd, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text).push_back('\n');
    std::size_t written = 0;
    while (written < line.size()) {
        // MSG_NOSIGNAL: a peer that went away fails this write instead of killing the process.
        const ssize_t count =
            ::send(fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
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

}  // namespace tovo::ControlFraming
