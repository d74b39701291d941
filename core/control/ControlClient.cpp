#include "core/control/ControlClient.h"

#include <cerrno>
#include <sys/socket.h>

#include "core/control/ControlFraming.h"
#include "core/control/InstanceLock.h"
#include "core/platform/FileDescriptor.h"

namespace tovo {

namespace {

// How long the isServing probe waits for a server whose backlog is full.
constexpr Seconds probeTimeout{1.0};

FileDescriptor streamSocket(int flags = 0) {
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
}

}  // namespace

// A live Tovo that holds the instance lock behind a missing or mute socket is named, so that
// nobody starts a second one beside it.
ControlError ControlClient::unanswered(ControlError error) const {
    if (const auto pid = InstanceLock::holder(InstanceLock::pathBeside(path))) {
        return ControlError::notAnswering(*pid);
    }
    return error;
}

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
    // Non-blocking, so that the time-out costs no call on the usual path: the connect finds
    // room, the request fits the socket's buffer, and only the wait for the reply polls.
    const FileDescriptor fd = streamSocket(SOCK_NONBLOCK);
    if (!fd) return ControlError::transport("socket: " + std::to_string(errno));
    const auto address = ControlFraming::socketAddress(path);
    if (const auto* error = std::get_if<ControlError>(&address)) return *error;

    if (ControlFraming::connectWithin(fd.get(), std::get<sockaddr_un>(address), timeout) != 0) {
        return unanswered(ControlError::notRunning());
    }
    if (!ControlFraming::writeMessage(fd.get(), request.encoded(), timeout)) {
        return ControlError::transport("write failed");
    }
    const auto reply = ControlFraming::readMessage(fd.get(), timeout);
    if (!reply) return unanswered(ControlError::transport("no reply"));
    auto decoded = ControlResponse::decode(*reply);
    if (!std::holds_alternative<ControlResponse>(decoded)) {
        return ControlError::transport("unreadable reply");
    }
    return std::get<ControlResponse>(std::move(decoded));
}

}  // namespace tovo
