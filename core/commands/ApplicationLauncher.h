#pragma once

namespace tovo {

// Starts this same executable as the application, detached: in its own session, with its
// standard streams on /dev/null, and not waited for, so it outlives the caller and leaves no
// zombie behind. True when the program was started.
bool launchApplication();

}  // namespace tovo
