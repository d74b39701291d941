#include "core/agents/ConfigFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tovo {
namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Follows the file's own chain of links to the file they name, which need not exist yet.
std::filesystem::path resolvingLinks(const AgentEnvironment& environment,
                                     std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code error;
        const auto target = std::filesystem::read_symlink(path, error);
        if (error) fail(error.value(), environment.displayPath(path) + ": cannot be followed");
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    fail(ELOOP, environment.displayPath(path) + ": cannot be followed");
}

std::optional<mode_t> permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mode & 07777;
}

// Writes everything and closes the file; the error number of what failed, or 0. No fsync: the
// rename keeps the replacement atomic, and ext4 (auto_da_alloc) and btrfs flush a file that
// replaces another by rename before the rename itself.
int writeAndClose(int fd, std::string_view bytes) {
    int error = 0;
    while (error == 0 && !bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count >= 0)
            bytes.remove_prefix(static_cast<std::size_t>(count));
        else if (errno != EINTR)
            error = errno;
    }
    // Linux closes the descriptor even when close reports EINTR.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
}

// The backup holds what the user had, which may be private: it gets the file's own permissions.
void writeBackupOnce(const AgentEnvironment& environment, const std::filesystem::path& target,
                     std::string_view old, std::optional<mode_t> permissions) {
    const auto path = backupPath(target);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          permissions.value_or(0600) & 0777);
    if (fd < 0) {
        if (errno == EEXIST) return;  // the first backup is the one that matters
        fail(errno, environment.displayPath(path) + ": cannot be written");
    }
    if (permissions) ::fchmod(fd, *permissions);
    if (const int error = writeAndClose(fd, old); error != 0) {
        // A torn backup would stand for the user's file forever; better none.
        ::unlink(path.c_str());
        fail(error, environment.displayPath(path) + ": cannot be written");
    }
}

std::filesystem::path temporaryPathBeside(const std::filesystem::path& target) {
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tovo-%08x%08x", random(), random());
    return target.parent_path() / ("." + target.filename().string() + suffix);
}

void replaceAtomically(const AgentEnvironment& environment, const std::filesystem::path& shown,
                       const std::filesystem::path& target, std::string_view bytes,
                       std::optional<mode_t> permissions) {
    const std::string failure = environment.displayPath(shown) + ": cannot be written";
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = temporaryPathBeside(target);
        // A new file gets the permissions the user's umask gives any new file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    permissions ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) fail(errno, failure);
    }
    // Set before the rename, so the file is never visible with other permissions.
    if (permissions) ::fchmod(fd, *permissions);
    int error = writeAndClose(fd, bytes);
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(error, failure);
    }
}

}  // namespace

std::filesystem::path backupPath(const std::filesystem::path& target) {
    auto path = target;
    path += ".tovo-backup";
    return path;
}

void writeConfigFile(const AgentEnvironment& environment, std::string_view bytes,
                     const std::filesystem::path& file, const std::optional<std::string>& old,
                     bool backup) {
    if (old && *old == bytes) return;
    const auto target = resolvingLinks(environment, file);
    const auto permissions = permissionsOf(target);
    if (old && backup) writeBackupOnce(environment, target, *old, permissions);

    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        fail(error.value(), environment.displayPath(target.parent_path()) + ": cannot be created");
    }
    replaceAtomically(environment, file, target, bytes, permissions);
}

}  // namespace tovo
