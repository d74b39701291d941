#pragma once

#include <cstddef>
#include <string>

#include "core/time/Date.h"

namespace tovo {

// How much of a payload the hook command waits for: an agent that never closes its end of
// the pipe must not keep the hook, and with it the agent, waiting.
inline constexpr size_t standardInputLimit = size_t{1024} * 1024;
inline constexpr Seconds standardInputTimeout{1.0};
inline constexpr size_t standardInputChunk = size_t{16} * 1024;

// What arrives on standard input within timeout, in chunks until the total reaches limit (so
// up to one chunk more) or the input ends. Nothing at all when standard input is a terminal.
std::string readStandardInput(size_t limit, Seconds timeout);

// The same reading from any descriptor.
std::string readInput(int descriptor, size_t limit, Seconds timeout);

}  // namespace tovo
