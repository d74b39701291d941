#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/un.h>
#include <variant>

#include "core/control/ControlError.h"
#include "core/time/Date.h"

// How one message travels over the control socket: a JSON text and one line feed. Both ends
// share these routines.
namespace tovo::ControlFraming {

inline constexpr std::size_t messageCap = 65536;
inline constexpr std::size_t chunkSize = 4096;
// sun_path less its terminating zero.
inline constexpr std::size_t longestPath = sizeof(sockaddr_un::sun_path) - 1;

// Collects one message from chunks as they arrive, for a reader that cannot wait; readMessage
// follows the same rules.
class MessageCollector {
public:
    // Takes the next chunk; true once the message is complete (a line feed came, or the cap
    // was reached), after which further chunks are ignored.
    bool add(std::string_view chunk);
    bool complete() const { return complete_; }
    // The message so far, as at the end of the stream: nothing when no byte came and no line
    // feed ended an empty message.
    std::optional<std::string> take();

private:
    std::string message_;
    bool complete_ = false;
};

// Fills buffer with up to capacity bytes; returns how many, or zero or less at the end of the
// stream, on an error or on a time-out.
using ChunkReader = std::function<long(char* buffer, std::size_t capacity)>;

// The bytes before the first line feed, or whatever arrived before the stream ended or the
// cap was reached; nothing when no byte arrived at all.
std::optional<std::string> readMessage(const ChunkReader& read);
// From a socket, blocking or not, waiting at most timeout for each chunk.
std::optional<std::string> readMessage(int fd, Seconds timeout);

// Sends text and a line feed to a socket, blocking or not, waiting at most timeout whenever
// its buffer is full; false when the peer did not take every byte.
bool writeMessage(int fd, std::string_view text, Seconds timeout);

// Bounds every later read and write on a blocking fd (and a connect still to come) to timeout.
void setTimeouts(int fd, Seconds timeout);

// The address of a socket file, or transport "socket path too long: " and the path.
std::variant<sockaddr_un, ControlError> socketAddress(const std::string& path);

// connect(2) with the whole address; 0 or the errno of the failure.
int connectTo(int fd, const sockaddr_un& address);
// connectTo for a non-blocking fd that, like a blocking one, waits at most timeout for room in
// a full backlog; fd stays non-blocking.
int connectWithin(int fd, const sockaddr_un& address, Seconds timeout);

}  // namespace tovo::ControlFraming
