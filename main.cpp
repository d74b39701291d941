#include <cstdio>
#include <string>
#include <vector>

#include "core/commands/InternalCommand.h"

namespace {

// The menu and tray application; it is built separately and replaces this stand-in.
int runApplication(int /*argc*/, char** /*argv*/) {
    static_cast<void>(
        std::fputs("tovo: the application role is not built yet; only the core library, the hook "
                   "and MCP commands and their tests exist so far.\n",
                   stderr));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The role is decided before anything of the application is loaded, so the hook and MCP
    // commands that agents start on every prompt stay small and quick.
    const std::vector<std::string> arguments(argv, argv + argc);
    if (const auto status = tovo::InternalCommand::runIfRequested(arguments)) return *status;
    return runApplication(argc, argv);
}
