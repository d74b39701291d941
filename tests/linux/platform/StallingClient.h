#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

#include "core/platform/FileDescriptor.h"

namespace tovo::test {

// The address of a Unix socket at path, cut to what sun_path holds.
inline sockaddr_un unixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// A client socket connected to path, whose reads give up after 5 s.
inline FileDescriptor connectedSocket(const std::string& path) {
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = unixAddress(path);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "connect to " << path << " failed: " << errno;
    }
    const timeval timeout{5, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Connects and sends one byte of a request that never ends every `every` (never, when zero),
// from a thread of its own, until the server cuts it or the client goes away.
class StallingClient {
public:
    using Clock = std::chrono::steady_clock;

    StallingClient(const std::string& path, std::chrono::milliseconds every)
        : fd_(connectedSocket(path)), connected_(Clock::now()) {
        if (every.count() > 0) thread_ = std::thread([this, every] { dribble(every); });
    }
    ~StallingClient() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Waits (at most five seconds) for the server to close, and says what it sent and how
    // long after the connect it closed.
    std::pair<std::string, Clock::duration> cut() {
        std::string received;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(fd_.get(), buffer, sizeof buffer);
            if (count <= 0) break;
            received.append(buffer, static_cast<std::size_t>(count));
        }
        return {std::move(received), Clock::now() - connected_};
    }

private:
    void dribble(std::chrono::milliseconds every) {
        const std::string request = "{\"op\":\"release\",\"id\":\"" + std::string(4096, 'x');
        std::unique_lock lock(mutex_);
        for (const char byte : request) {
            if (changed_.wait_for(lock, every, [this] { return stopping_; })) return;
            if (::send(fd_.get(), &byte, 1, MSG_NOSIGNAL) != 1) return;
        }
    }

    FileDescriptor fd_;
    Clock::time_point connected_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tovo::test
