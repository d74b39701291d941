/*
 * Gives agent tests a private home folder on disk and an environment that points into it. A test
 * creates one TemporaryHome, puts files under it with write, passes the result of environment to
 * the code under test, then checks the outcome with contents and permissionsOf. The folder lives
 * exactly as long as the object, so the paths handed out must not be used after it is gone.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "core/agents/AgentEnvironment.h"

namespace tovo::testing {

// A fresh folder that stands in for the user's home, removed with everything in it.
class TemporaryHome {
public:
    TemporaryHome() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the real path.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovo-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryHome() {
        // The error_code overloads keep the destructor from throwing when something cannot be
        // changed or removed.
        std::error_code ignored;
        // A test may have taken away the owner's rights to the home folder. They are added back
        // first, because its entries cannot be listed or deleted without them.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // An environment whose home is this folder, with nothing on the search path but what the
    // test adds, and no application folders outside it.
    AgentEnvironment environment(std::string executable = "/opt/tovo/bin/tovo") const {
        AgentEnvironment environment;
        environment.home = path_;
        environment.variables = {{"HOME", path_.string()}};
        environment.executable = std::move(executable);
        environment.searchPath = {path_ / "bin"};
        environment.applications = {path_ / "Applications"};
        return environment;
    }

    // Missing parent folders are created first. The path must be relative, since joining an
    // absolute one would discard the home folder.
    std::filesystem::path write(const std::string& relative, const std::string& bytes,
                                mode_t mode = 0644) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        // The unnamed stream closes at the end of this statement, so the bytes are written out
        // before the mode is set. The mode is set explicitly because the one given at creation
        // depends on the umask.
        std::ofstream(file, std::ios::binary) << bytes;
        ::chmod(file.c_str(), mode);
        return file;
    }

private:
    std::filesystem::path path_;
};

// An absent file gives nullopt, while an empty one gives an empty string, so a test can tell the
// two apart.
inline std::optional<std::string> contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline mode_t permissionsOf(const std::filesystem::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    return info.st_mode & 07777;
}

}  // namespace tovo::testing
