/*
 * Works out from a set of environment variables where agents' programs and desktop applications
 * are looked for, and answers lookups from that snapshot. The folder lists are built once, so a
 * later change to PATH does not reach an existing object, while which() looks at the disk on every
 * call.
 */
#include "core/agents/AgentEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tovo {
namespace {

std::vector<std::filesystem::path> splitPathList(const std::string& list) {
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    // For "/a::/b" this adds "/a", skips the empty entry at index 3 and adds "/b". With no colon
    // left, the end of the text closes the last entry and start moves past size, ending the loop.
    while (start <= list.size()) {
        const auto colon = std::min(list.find(':', start), list.size());
        if (colon > start) folders.emplace_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    return folders;
}

std::vector<std::filesystem::path> searchPathFor(const Environment& variables,
                                                 const std::filesystem::path& home) {
    const auto* path = nonEmpty(variables, "PATH");
    // PATH's own folders come first, so the fixed ones below only matter for a program that PATH
    // does not offer.
    auto folders = splitPathList(path != nullptr ? *path : "");
    // Homebrew's default prefix on Linux, where a desktop session's PATH often misses it.
    folders.emplace_back("/home/linuxbrew/.linuxbrew/bin");
    folders.emplace_back("/usr/local/bin");
    for (const char* folder :
         {".local/bin", ".claude/local", ".npm-global/bin", ".bun/bin", ".volta/bin"}) {
        folders.push_back(home / folder);
    }
    return folders;
}

// Where desktop applications show up on Linux: the XDG launcher folders (.desktop files of
// packages and of AppImage integrations), ~/Applications for AppImages, and /opt.
std::vector<std::filesystem::path> applicationFoldersFor(const Environment& variables,
                                                         const std::filesystem::path& home) {
    std::vector<std::filesystem::path> folders;
    const auto* dataHome = nonEmpty(variables, "XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored in favour of the default. front() needs the non-empty
    // value that nonEmpty() gives.
    folders.push_back((dataHome != nullptr && dataHome->front() == '/'
                           ? std::filesystem::path(*dataHome)
                           : home / ".local" / "share") /
                      "applications");
    const auto* dataDirs = nonEmpty(variables, "XDG_DATA_DIRS");
    for (const auto& folder :
         splitPathList(dataDirs != nullptr ? *dataDirs : "/usr/local/share:/usr/share")) {
        // Relative entries are skipped, as they would depend on the working folder.
        if (folder.is_absolute()) folders.push_back(folder / "applications");
    }
    folders.push_back(home / "Applications");
    folders.emplace_back("/opt");
    return folders;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a program counts. The regular-file test keeps out
    // folders, which can pass X_OK because for them it means searchable.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

AgentEnvironment AgentEnvironment::current(std::string executable) {
    return from(processEnvironment(), std::move(executable));
}

AgentEnvironment AgentEnvironment::from(const Environment& variables, std::string executable) {
    AgentEnvironment environment;
    // Must be set before the two folder lists, which are built on it.
    environment.home = homeFolder(variables);
    environment.variables = variables;
    environment.executable = std::move(executable);
    environment.searchPath = searchPathFor(variables, environment.home);
    environment.applications = applicationFoldersFor(variables, environment.home);
    return environment;
}

std::optional<std::string> AgentEnvironment::variable(const std::string& name) const {
    if (const auto* value = nonEmpty(variables, name)) return *value;
    return std::nullopt;
}

std::optional<std::string> AgentEnvironment::dataHome() const {
    auto value = variable("XDG_DATA_HOME");
    // front() is only reached for a non-empty value, since variable() returns nothing for an empty
    // one.
    if (value && value->front() != '/') return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> AgentEnvironment::which(const std::string& name) const {
    for (const auto& folder : searchPath) {
        auto candidate = folder / name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string AgentEnvironment::displayPath(const std::filesystem::path& path) const {
    std::string homeText = home.string();
    // Trailing slashes go, so that adding one below gives exactly one; a home of "/" stays whole.
    while (homeText.size() > 1 && homeText.back() == '/')
        homeText.pop_back();
    const std::string text = path.string();
    const std::string prefix = homeText + "/";
    // The slash in the prefix keeps "/home/user2/x" from matching a home of "/home/user", while
    // "/home/user/x" becomes "~/x". The home folder itself is returned unshortened.
    if (homeText != "/" && text.starts_with(prefix)) return "~" + text.substr(homeText.size());
    return text;
}

}  // namespace tovo
