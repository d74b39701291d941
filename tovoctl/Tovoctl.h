#pragma once

#include <string>
#include <vector>

namespace tovo {

// Runs the terminal tool with the arguments after its name; the process's exit status: 0, 1 for
// an error, 2 for a usage error, or what `run` passes on from its command.
int runTovoctl(const std::vector<std::string>& args);

}  // namespace tovo
