#pragma once

#include <optional>
#include <string>

#include "core/platform/FileDescriptor.h"

namespace tovo::SystemdActivation {

// The listening control socket that the service manager passed to this process (a user
// socket unit), if it passed exactly one Unix stream socket. Otherwise nothing, and any
// descriptors it passed are closed so that they do not leak into children.
std::optional<FileDescriptor> passedControlSocket();

// Where a passed socket listens, for the start-up line.
std::string socketPath(int fd);

// Tells a service manager that waits for it (Type=notify) that the control socket serves.
// Harmless without one.
void notifyReady();

}  // namespace tovo::SystemdActivation
