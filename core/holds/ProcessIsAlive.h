#pragma once

#include <cstdint>

namespace tovo {

// Whether process `pid` exists: never for a pid below 2; otherwise signal 0 tells,
// and a process that belongs to another user (EPERM) counts as alive.
bool processIsAlive(std::int32_t pid);

}  // namespace tovo
