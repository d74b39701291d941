/*
 * Picks the control socket's path from the environment passed in; an override comes back
 * unchanged, its length not checked here.
 */
#include "core/control/ControlSocket.h"

namespace tovo::ControlSocket {

std::string defaultPath(const Environment& environment) {
    return (applicationSupportFolder(environment) / "control.sock").string();
}

std::string path(const Environment& environment) {
    if (const auto* value = nonEmpty(environment, overrideVariable)) return *value;
    return defaultPath(environment);
}

}  // namespace tovo::ControlSocket
