/*
 * Collects a payload from a descriptor until it ends, enough has arrived or time runs out, and
 * returns whatever came by then, without telling which of these happened.
 */
#include "core/commands/StandardInput.h"

#include <array>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace tovo {

std::string readInput(int descriptor, size_t limit, Seconds timeout) {
    // A person at a terminal is not sending a payload; waiting for them would only stall.
    if (isatty(descriptor) != 0) return {};

    using Clock = std::chrono::steady_clock;
    // Fixed once for the whole loop, so a sender that trickles bytes cannot stretch the wait with
    // each one.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    std::string bytes;
    std::array<char, standardInputChunk> chunk{};
    while (limit > 0) {
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) break;
        // Rounds down, so with less than a millisecond left poll only checks and returns at once.
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
        pollfd watched{descriptor, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(milliseconds)) <= 0) break;
        const ssize_t count = read(descriptor, chunk.data(), chunk.size());
        if (count <= 0) break;
        bytes.append(chunk.data(), static_cast<size_t>(count));
        if (bytes.size() >= limit) break;
    }
    return bytes;
}

std::string readStandardInput(size_t limit, Seconds timeout) {
    return readInput(STDIN_FILENO, limit, timeout);
}

}  // namespace tovo
