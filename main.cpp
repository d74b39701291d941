#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/commands/InternalCommand.h"
#include "core/commands/ProgramOptions.h"
#include "core/platform/Environment.h"

namespace {

// Runs a role that lives in a module beside the executable (or in ../lib/tovo), loaded only
// now: the hook role, which agents start on every prompt, maps none of what the others need.
int runModule(const char* fileName, const char* entryName, int argc, char** argv) {
    std::error_code error;
    const auto executable = tovo::executablePath();
    const auto folder = executable ? executable->parent_path() : std::filesystem::path(".");
    const std::vector<std::filesystem::path> candidates = {
        folder / fileName, folder / ".." / "lib" / "tovo" / fileName};
    for (const auto& candidate : candidates) {
        if (!std::filesystem::exists(candidate, error)) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            std::fprintf(stderr, "tovo: cannot load %s: %s\n", fileName, dlerror());
            return 1;
        }
        using Entry = int (*)(int, char**);
        auto entry = reinterpret_cast<Entry>(dlsym(module, entryName));
        if (entry == nullptr) {
            std::fprintf(stderr, "tovo: %s has no entry %s\n", candidate.c_str(), entryName);
            return 1;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "tovo: the module %s is not installed beside this executable\n", fileName);
    return 1;
}

// The application, unless the command line asks for the help or the version, or is wrong.
int runApplication(int argc, char** argv) {
    const auto options = tovo::ProgramOptions::parse(std::vector<std::string>(argv, argv + argc));
    if (const auto* error = std::get_if<tovo::ProgramOptions::UsageError>(&options)) {
        std::fprintf(stderr, "tovo: %s\n%s\n", error->message.c_str(), tovo::ProgramOptions::hint);
        return 2;
    }
    switch (std::get<tovo::ProgramOptions::Request>(options)) {
    case tovo::ProgramOptions::Request::help:
        std::fputs(tovo::ProgramOptions::help(tovo::processEnvironment()).c_str(), stdout);
        return 0;
    case tovo::ProgramOptions::Request::version:
        std::printf("tovo %s\n", TOVO_VERSION);
        return 0;
    case tovo::ProgramOptions::Request::application:
    case tovo::ProgramOptions::Request::headless:
        break;
    }
    return runModule("tovo-application.so", "tovo_run_application", argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // The role is decided before anything else is loaded.
    const auto command = tovo::InternalCommand::parse(std::vector<std::string>(argv, argv + argc));
    if (!command) return runApplication(argc, argv);
    if (const auto* hook = std::get_if<tovo::InternalCommand::Hook>(&command->value)) {
        return tovo::InternalCommand::run(*hook);
    }
    return runModule("tovo-mcp.so", "tovo_run_mcp", argc, argv);
}
