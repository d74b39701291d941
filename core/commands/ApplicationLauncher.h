#pragma once

#include <string>

namespace tovo {

// Starts this same executable, without arguments, as the application.
bool launchApplication();

// Starts a program without arguments, detached: in its own session, with its standard streams
// on /dev/null, and not waited for, so it outlives the caller and never becomes its zombie.
// True when the program was started.
bool startDetached(const std::string& executable);

}  // namespace tovo
