// Reads a control message from an arbitrary byte stream, delivered in arbitrary chunks, and
// checks what the reader returns against the framing rules. Streams under the cap also go
// through a real socket pair, where the result must not depend on how the bytes arrived.
//
// Input: byte 0 picks the largest chunk a read returns (and the socket-pair check), byte 1
// how many times the rest repeats (to reach the cap), the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "core/control/ControlFraming.h"
#include "core/platform/FileDescriptor.h"

namespace {

using namespace tovo;

void require(bool condition) {
    if (!condition) std::abort();
}

std::optional<std::string> readThroughSocketPair(std::string_view stream) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    const FileDescriptor reader(ends[0]);
    FileDescriptor writer(ends[1]);
    int size = 1 << 20;
    ::setsockopt(writer.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::size_t sent = 0;
    while (sent < stream.size()) {
        const ssize_t count = ::send(writer.get(), stream.data() + sent, stream.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count <= 0) std::abort();  // the pair's buffer holds any stream under the cap
        sent += static_cast<std::size_t>(count);
    }
    writer.reset();
    return ControlFraming::readMessage(reader.get(), Seconds{1.0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t largestChunk = 1 + (data[0] * 37U) % ControlFraming::chunkSize;
    const bool throughSocket = (data[0] & 1U) != 0;
    const std::size_t repeats = 1 + data[1];
    const std::string_view unit(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string stream;
    stream.reserve(unit.size() * repeats);
    for (std::size_t i = 0; i < repeats; ++i)
        stream.append(unit);

    std::size_t position = 0;
    const auto message = ControlFraming::readMessage([&](char* buffer, std::size_t capacity) {
        const std::size_t count = std::min({capacity, largestChunk, stream.size() - position});
        stream.copy(buffer, count, position);
        position += count;
        return static_cast<long>(count);
    });

    const std::size_t firstLineFeed = stream.find('\n');
    const std::size_t cap = ControlFraming::messageCap;
    if (!message) {
        require(stream.empty());
        return 0;
    }
    require(message->find('\n') == std::string::npos);
    require(std::string_view(stream).substr(0, message->size()) == *message);
    require(message->size() < cap + ControlFraming::chunkSize);
    if (message->size() < stream.size()) {
        // It stopped at the first line feed or at the cap, nowhere else.
        require(message->size() == firstLineFeed || message->size() >= cap);
    } else {
        require(firstLineFeed == std::string::npos);
    }

    if (throughSocket && stream.size() < cap) {
        require(readThroughSocketPair(stream) == message);
    }
    return 0;
}
