#include "core/control/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tovo {

namespace {

// The whole file, so that any holder of any part conflicts.
struct flock wholeFile(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

std::string describe(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

}  // namespace

std::string InstanceLock::pathBeside(const std::string& socketPath) {
    return std::filesystem::path(socketPath).parent_path().string() + ".lock";
}

std::optional<int32_t> InstanceLock::holder(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file) return std::nullopt;
    struct flock range = wholeFile(F_WRLCK);
    if (::fcntl(file.get(), F_GETLK, &range) != 0 || range.l_type == F_UNLCK) return std::nullopt;
    return static_cast<int32_t>(range.l_pid);
}

std::variant<InstanceLock, InstanceLock::Refusal> InstanceLock::acquire(const std::string& path) {
    // Never through a link: the file must be the folder's own.
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) return Refusal{std::nullopt, describe(path, errno)};
    struct flock range = wholeFile(F_WRLCK);
    if (::fcntl(file.get(), F_SETLK, &range) != 0) {
        const int error = errno;
        if (error != EACCES && error != EAGAIN) return Refusal{std::nullopt, describe(path, error)};
        // The holder may let go between the two calls; then it is no longer there to name.
        return Refusal{holder(path), "Tovo is already running"};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return Refusal{std::nullopt, describe(path, errno)};
    // For people who look: the lock itself names the holder to programs.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(file.get(), 0) != 0 ||
        ::pwrite(file.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        return Refusal{std::nullopt, describe(path, errno)};
    }
    return InstanceLock(path, std::move(file), status.st_dev, status.st_ino);
}

bool InstanceLock::stillAtPath() const {
    struct stat status {};
    return ::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
           status.st_ino == inode_;
}

std::optional<InstanceLock::Refusal> InstanceLock::restore() {
    if (stillAtPath()) return std::nullopt;
    auto taken = acquire(path_);
    // Something that cannot be locked, such as a link or an empty folder, is no other Tovo's: the
    // path is Tovo's own.
    if (const auto* refusal = std::get_if<Refusal>(&taken); refusal && !refusal->holder) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        taken = acquire(path_);
    }
    if (auto* refusal = std::get_if<Refusal>(&taken)) return std::move(*refusal);
    *this = std::move(std::get<InstanceLock>(taken));
    return std::nullopt;
}

}  // namespace tovo
