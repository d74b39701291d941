#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/commands/InternalCommand.h"

namespace {

// The application role lives in a module beside the executable, loaded only now, so the
// hook and MCP commands that agents start on every prompt never load D-Bus or X11.
int runApplication(int argc, char** argv) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::path(".") : executable.parent_path();
    const std::vector<std::filesystem::path> candidates = {
        folder / "tovo-application.so", folder / ".." / "lib" / "tovo" / "tovo-application.so"};
    for (const auto& candidate : candidates) {
        if (!std::filesystem::exists(candidate, error)) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            std::fprintf(stderr, "tovo: cannot load the application: %s\n", dlerror());
            return 1;
        }
        using Entry = int (*)(int, char**);
        auto entry = reinterpret_cast<Entry>(dlsym(module, "tovo_run_application"));
        if (entry == nullptr) {
            std::fprintf(stderr, "tovo: %s has no application entry\n", candidate.c_str());
            return 1;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "tovo: the application module tovo-application.so is not installed "
                         "beside this executable\n");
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
