#include "core/agents/ConfigFileContent.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tovo {
namespace {

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

ConfigFileContent unreadableBecause(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

ConfigFileContent ConfigFileContent::read(const std::filesystem::path& path) {
    // Non-blocking, so a FIFO or a device in the file's place cannot hang the reader.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        if (errno == ENOENT) return {};
        return unreadableBecause(systemReason(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return unreadableBecause(systemReason(errno));
    if (S_ISDIR(info.st_mode)) return unreadableBecause(systemReason(EISDIR));
    if (!S_ISREG(info.st_mode)) return unreadableBecause("not a regular file");
    // No write permission for anyone says "don't touch" even to root, whom access() lets write.
    const bool readOnly = (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;

    // Read straight into the result: agents' files can be many megabytes (Claude Code's).
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return unreadableBecause(systemReason(errno));
        }
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return {std::move(bytes), {}, readOnly};
}

}  // namespace tovo
