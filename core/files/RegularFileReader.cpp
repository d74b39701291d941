/*
 * Opens the path once, checks the open descriptor with fstat and then reads it whole into memory,
 * so the type and size checks apply to the very file that is read. The helpers that report a
 * failure leave the bytes absent; they are set only after a read has reached the end of the file.
 * An empty file therefore gives a present but empty string.
 */
#include "core/files/RegularFileReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tovo {
namespace {

RegularFileRead failed(RegularFileRead::Failure failure, int error, std::string reason) {
    RegularFileRead read;
    read.failure = failure;
    read.error = error;
    read.reason = std::move(reason);
    return read;
}

// ENOTDIR means that something above the file is not a folder, so the file cannot exist there.
// Callers pass errno at once, before the descriptor's close can change it.
RegularFileRead failedWithErrno(int error) {
    const auto failure = error == ENOENT || error == ENOTDIR ? RegularFileRead::Failure::missing
                                                             : RegularFileRead::Failure::system;
    return failed(failure, error, std::generic_category().message(error));
}

// Closes the file on every return from read. Copying is deleted because two copies would close the
// same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

RegularFileRead RegularFileReader::read(const std::filesystem::path& file) const {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer forever.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return failedWithErrno(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return failedWithErrno(errno);
    if (S_ISDIR(info.st_mode)) {
        return failed(RegularFileRead::Failure::notRegular, EISDIR,
                      std::generic_category().message(EISDIR));
    }
    if (!S_ISREG(info.st_mode))
        return failed(RegularFileRead::Failure::notRegular, 0, "not a regular file");
    const auto tooLarge = [this] {
        return failed(RegularFileRead::Failure::tooLarge, 0,
                      "larger than " + std::to_string(maxBytes_) + " bytes");
    };
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size > maxBytes_) return tooLarge();

    // Read straight into the result, one byte beyond the size to see a file that has grown.
    std::string bytes;
    bytes.resize(size + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // A full buffer past the limit proves the file too large. With a limit of 100 and a
            // size of 60, a growing file fills 61 bytes, then 101, and is refused.
            if (bytes.size() > maxBytes_) return tooLarge();
            bytes.resize(std::min(bytes.size() * 2, maxBytes_ + 1));
        }
        const ssize_t count = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (count == 0) break;
        if (count < 0) {
            // Interrupted before any byte arrived, so the same read is simply repeated.
            if (errno == EINTR) continue;
            return failedWithErrno(errno);
        }
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    RegularFileRead read;
    read.bytes = std::move(bytes);
    return read;
}

}  // namespace tovo
