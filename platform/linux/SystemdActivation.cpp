/*
 * Takes over a listening socket passed by systemd, finds the path it is bound to and reports
 * readiness.
 */
#include "platform/linux/SystemdActivation.h"

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace tovo::SystemdActivation {

std::optional<FileDescriptor> passedControlSocket() {
    // Unsets the variables, so that the programs Tovo starts do not believe they were passed
    // the socket too.
    const int count = sd_listen_fds(1);
    if (count == 1 && sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) > 0) {
        return FileDescriptor(SD_LISTEN_FDS_START);
    }
    // A count of 0, or a negative one for an error, closes nothing.
    for (int fd = SD_LISTEN_FDS_START; fd < SD_LISTEN_FDS_START + count; ++fd)
        ::close(fd);
    return std::nullopt;
}

std::string socketPath(int fd) {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    // A size that ends before sun_path means the socket has no name.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        size <= offsetof(sockaddr_un, sun_path)) {
        return {};
    }
    // An abstract name starts with a null byte, so it comes out empty.
    return std::string(address.sun_path,
                       strnlen(address.sun_path, size - offsetof(sockaddr_un, sun_path)));
}

void notifyReady() {
    sd_notify(0, "READY=1");
}

}  // namespace tovo::SystemdActivation
