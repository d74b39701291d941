/*
 * Takes a copy of the process environment and works out the home and data folders from it. The
 * folder rules look variables up in the map they are given, where an empty value counts as unset.
 */
#include "core/platform/Environment.h"

#include <pwd.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

extern char** environ;  // NOLINT: POSIX names it so

namespace tovo {

Environment processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // The split is at the first "=", so A=b=c gives A the value b=c; of duplicate names,
        // emplace keeps the first.
        environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return environment;
}

std::optional<std::filesystem::path> executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

// The pointer reaches into the map, so it lasts only as long as that entry.
const std::string* nonEmpty(const Environment& environment, const std::string& name) {
    const auto it = environment.find(name);
    return it == environment.end() || it->second.empty() ? nullptr : &it->second;
}

std::filesystem::path homeFolder(const Environment& environment) {
    if (const auto* home = nonEmpty(environment, "HOME")) return *home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        // Copied into the path, since a later getpwuid may overwrite the entry.
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path applicationSupportFolder(const Environment& environment) {
    // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
    const auto* dataHome = nonEmpty(environment, "XDG_DATA_HOME");
    // front() needs a non-empty string, which nonEmpty ensures.
    const std::filesystem::path base = dataHome != nullptr && dataHome->front() == '/'
                                           ? std::filesystem::path(*dataHome)
                                           : homeFolder(environment) / ".local" / "share";
    return base / "Tovo";
}

}  // namespace tovo
