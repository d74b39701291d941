#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tovo {

// What reading a file found: its bytes, or why there are none.
struct RegularFileRead {
    enum class Failure { none, missing, notRegular, tooLarge, system };

    std::optional<std::string> bytes;
    Failure failure = Failure::none;
    // The error number for missing and system failures.
    int error = 0;
    // Why there are no bytes, as the user reads it: the system's words, "not a regular file"
    // or "larger than N bytes". Empty when read.
    std::string reason;
};

// Reads whole regular files of at most a given size. A FIFO, a device or a socket in the file's
// place is refused without ever blocking on it; a folder is refused with the system's EISDIR.
class RegularFileReader {
public:
    explicit RegularFileReader(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    // Missing: the file or a folder on its path does not exist (ENOENT, ENOTDIR).
    RegularFileRead read(const std::filesystem::path& file) const;

private:
    std::size_t maxBytes_;
};

}  // namespace tovo
