#pragma once

#include <string>
#include <vector>

namespace tovo {

// What became of a command run on the terminal.
struct CommandOutcome {
    // The command's exit status; 128 plus the signal's number when a signal ended it; 127 when
    // it could not be found and 126 when it could not be run, as shells report them.
    int exitStatus = 0;
    // Why the command could not be started; empty when it ran.
    std::string error;
};

// Runs the command (searched on PATH) on this process's standard streams and waits for it,
// passing on SIGINT, SIGTERM and SIGHUP sent to this process. A signal that the terminal sent
// to the whole foreground group reached the command already and is not passed on twice.
CommandOutcome runForwardingSignals(const std::vector<std::string>& command);

}  // namespace tovo
