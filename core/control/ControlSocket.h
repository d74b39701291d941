#pragma once

#include <string>

#include "core/platform/Environment.h"

namespace tovo::ControlSocket {

inline constexpr const char* overrideVariable = "TOVO_CONTROL_SOCKET";

// control.sock in Tovo's data folder.
std::string defaultPath(const Environment& environment);

// TOVO_CONTROL_SOCKET when it is set and not empty, else the default path. Only the
// internal commands consult the variable; the application always serves the default path.
std::string path(const Environment& environment);

}  // namespace tovo::ControlSocket
