#include "core/agents/ConfigFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/files/AtomicFile.h"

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

// The backup holds what the user had, which may be private: it gets the file's own permissions.
// Created whole or not at all, and never over an earlier one: the first backup is the one that
// matters, and a torn one would stand for the user's file forever. Whether this call made it.
bool writeBackupOnce(const AgentEnvironment& environment, const std::filesystem::path& target,
                     std::string_view old, std::optional<mode_t> permissions) {
    const auto path = backupPath(target);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return false;
    // The replacement is a new file, so the user's file lives on, untouched, under a second name:
    // nothing to copy or sync but the folder. A file that has other names could still change
    // through them, so it is copied.
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
        if (::link(target.c_str(), path.c_str()) == 0) {
            AtomicFile::syncFolder(path.parent_path());
            return true;
        }
        if (errno == EEXIST) return false;
    }
    const int error = AtomicFile::create(path, old, permissions.value_or(0600));
    if (error != 0 && error != EEXIST)
        fail(error, environment.displayPath(path) + ": cannot be written");
    return error == 0;
}

// Whether the file still holds what the edit was made on. Its bytes are the sure sign (an agent
// may write the same size within one clock tick); reading them takes a while, so a last look
// at the name, just before the rename, tells whether another file took its place meanwhile.
bool holdsStill(const std::filesystem::path& target, std::optional<std::string_view> old) {
    struct stat named {};
    if (!old) {
        // Something other than a file in its place is for the rename to refuse.
        if (::lstat(target.c_str(), &named) != 0) return errno == ENOENT;
        return !S_ISREG(named.st_mode);
    }
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat opened {};
    bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                static_cast<std::size_t>(opened.st_size) == old->size();
    std::string bytes(same ? old->size() + 1 : 0, '\0');
    std::size_t filled = 0;
    while (same && filled < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (count == 0) break;
        if (count < 0 && errno == EINTR) continue;
        same = count > 0;
        if (same) filled += static_cast<std::size_t>(count);
    }
    ::close(fd);
    same = same && std::string_view(bytes).substr(0, filled) == *old;
    return same && ::stat(target.c_str(), &named) == 0 && AtomicFile::sameFile(named, opened);
}

}  // namespace

std::filesystem::path backupPath(const std::filesystem::path& target) {
    auto path = target;
    path += ".tovo-backup";
    return path;
}

void writeConfigFile(const AgentEnvironment& environment, std::string_view bytes,
                     const std::filesystem::path& file, std::optional<std::string_view> old,
                     bool backup) {
    if (old && *old == bytes) return;
    const auto target = resolvingLinks(environment, file);
    const auto permissions = permissionsOf(target);
    const bool backedUp = old && backup && writeBackupOnce(environment, target, *old, permissions);

    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        fail(error.value(), environment.displayPath(target.parent_path()) + ": cannot be created");
    }
    // A new file gets the permissions the user's umask gives any new file.
    const int failure =
        AtomicFile::replaceIf(target, bytes, permissions, [&](const std::filesystem::path& path) {
            return holdsStill(path, old);
        });
    if (failure != 0) {
        // Tovo has not edited the file, so this was no backup of an edit; the next one is.
        if (backedUp) ::unlink(backupPath(target).c_str());
        if (failure == AtomicFile::targetChanged)
            throw ConfigFileChanged(environment.displayPath(file));
        fail(failure, environment.displayPath(file) + ": cannot be written");
    }
}

}  // namespace tovo
