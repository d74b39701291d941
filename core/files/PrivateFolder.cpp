#include "core/files/PrivateFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tovo {
namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

}  // namespace

PrivateFolder::Outcome PrivateFolder::prepare(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // Folders that are there are checked below (the last) or are not ours to change.
        ::mkdir(partial.c_str(), 0700);
    }
    const std::string shown = folder.string();
    // Opened once and then examined and changed through the descriptor, so what is checked is
    // what is changed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {shown + ": " + systemReason(errno), {}};
    Outcome outcome;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        outcome.refusal = shown + ": " + systemReason(errno);
    } else if (info.st_uid != ::geteuid()) {
        outcome.refusal = shown + ": owned by another user (uid " + std::to_string(info.st_uid) +
                          "), so others could replace the files in it; not used";
    } else if ((info.st_mode & 077) != 0) {
        if (::fchmod(fd, 0700) != 0) {
            outcome.refusal = shown + ": open to other users (mode " + octal(info.st_mode) +
                              ") and cannot be made private: " + systemReason(errno);
        } else {
            outcome.change =
                "made " + shown + " private (mode 0700, was " + octal(info.st_mode) + ")";
        }
    }
    ::close(fd);
    return outcome;
}

}  // namespace tovo
