#include "core/control/ControlClient.h"

#include <cerrno>
#include <sys/socket.h>

#include "core/control/ControlFraming.h"
#include "core/platform/FileDescriptor.h"

namespace tovo {

namespace {

// How long the isServing probe waits for a server whose backlog is full.
constexpr Seconds probeTimeout{1.0};

FileDescriptor streamSocket() {
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

}  // namespace

bool ControlClient::isServing() const {
    const auto address = ControlFraming::socketAddress(path);
    if (!std::holds_alternative<sockaddr_un>(address)) return false;
    const FileDescriptor fd = streamSocket();
    if (!fd) return false;
    ControlFraming::setTimeouts(fd.get(), probeTimeout);
    const int error = ControlFraming::connectTo(fd.get(), std::get<sockaddr_un>(address));
    // A full backlog (EAGAIN once the time-out passed) still means a server listens.
    return error == 0 || error == EAGAIN;
}

ControlClient::Reply ControlClient::send(const ControlRequest& request, Seconds timeout) const {
    const FileDescriptor fd = streamSocket();
    if (!fd) return ControlError::transport("socket: " + std::to_string(errno));
    const auto address = ControlFraming::socketAddress(path);
    if (const auto* error = std::get_if<ControlError>(&address)) return *error;

    // Set before connecting: on Linux a connect to a server whose backlog is full waits, and
    // only the send time-out bounds that wait.
    ControlFraming::setTimeouts(fd.get(), timeout);
    if (ControlFraming::connectTo(fd.get(), std::get<sockaddr_un>(address)) != 0) {
        return ControlError::notRunning();
    }
    if (!ControlFraming::writeMessage(fd.get(), request.encoded())) {
        return ControlError::transport("write failed");
    }
    const auto reply = ControlFraming::readMessage(fd.get());
    if (!reply) return ControlError::transport("no reply");
    auto decoded = ControlResponse::decode(*reply);
    if (!std::holds_alternative<ControlResponse>(decoded)) {
        return ControlError::transport("unreadable reply");
    }
    return std::get<ControlResponse>(std::move(decoded));
}

}  // namespace tovo
