#include "core/files/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tovo {
namespace {

constexpr std::string_view nameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffixLength = 6;

std::filesystem::path folderOf(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

bool isNameLetter(char c) {
    return nameLetters.find(c) != std::string_view::npos;
}

AtomicFile::Error writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

struct Temporary {
    std::filesystem::path path;
    int fd = -1;
    AtomicFile::Error error = 0;
};

// Opened exclusively under a fresh name, so nothing else's file is ever written through.
Temporary openTemporaryBeside(const std::filesystem::path& target, mode_t creationMode) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, nameLetters.size() - 1);
    const std::string prefix = "." + target.filename().string() + ".";
    Temporary temporary;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (std::size_t i = 0; i < suffixLength; ++i)
            name += nameLetters[letter(random)];
        temporary.path = folderOf(target) / name;
        temporary.fd = ::open(temporary.path.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, creationMode);
        if (temporary.fd >= 0) return temporary;
        if (errno != EEXIST) break;
    }
    temporary.error = errno;
    return temporary;
}

// Everything up to the point where the temporary file could take the target's place.
AtomicFile::Error fill(const Temporary& temporary, std::string_view bytes,
                       std::optional<mode_t> mode) {
    AtomicFile::Error error = writeAll(temporary.fd, bytes);
    if (error == 0 && ::fsync(temporary.fd) != 0) error = errno;
    // Set before the file takes the target's name, so it is never seen with another mode.
    if (error == 0 && mode && ::fchmod(temporary.fd, *mode) != 0) error = errno;
    // Linux closes the descriptor even when close reports EINTR.
    if (::close(temporary.fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
}

enum class Placing { replacing, creating };

int exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

// Swaps the new file in and then looks at the one it took the place of: that one, unlike
// whatever a look before a rename saw, is surely the file replaced. It must be the very file
// that was checked, the same before and after the check; any other arrived in between and is
// swapped back at once, by its identity alone, so that the edit made on bytes that are gone
// stands in the target's place for no more than two system calls: reading it again there
// would leave time for its owner to read the edit and build on it. After it the temporary
// name holds the file to remove.
AtomicFile::Error placeChecked(const std::filesystem::path& temporary,
                               const std::filesystem::path& target,
                               const AtomicFile::Expected& expected) {
    struct stat before {};
    const bool hadFile = ::lstat(target.c_str(), &before) == 0;
    // Also the early answer, before anything moves.
    if (!expected(target)) return AtomicFile::targetChanged;
    struct stat checked {};
    const int lookup = ::lstat(target.c_str(), &checked) == 0 ? 0 : errno;
    const bool fileThere = lookup == 0 && S_ISREG(checked.st_mode);
    if (lookup == ENOENT) {
        // link, unlike rename, never takes the place of a file that came meanwhile.
        if (::link(temporary.c_str(), target.c_str()) == 0) return 0;
        return errno == EEXIST ? AtomicFile::targetChanged : errno;
    }
    if (fileThere && !(hadFile && AtomicFile::sameFile(before, checked)))
        return AtomicFile::targetChanged;
    if (!fileThere || exchange(temporary, target) != 0) {
        // Something else in the way is for the rename to refuse; a file system that cannot
        // swap gets the rename after a last look.
        if (fileThere && errno != EINVAL && errno != ENOSYS) return errno;
        return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    struct stat replaced {};
    if (::lstat(temporary.c_str(), &replaced) == 0 && AtomicFile::sameFile(replaced, checked))
        return 0;
    exchange(temporary, target);
    return AtomicFile::targetChanged;
}

AtomicFile::Error write(const std::filesystem::path& target, std::string_view bytes,
                        std::optional<mode_t> mode, Placing placing,
                        const AtomicFile::Expected* expected = nullptr) {
    // A private mode from the start, or the umask's say over a new file's mode.
    const Temporary temporary = openTemporaryBeside(target, mode ? 0600 : 0666);
    if (temporary.fd < 0) return temporary.error;
    AtomicFile::Error error = fill(temporary, bytes, mode);
    if (error == 0 && expected != nullptr) {
        // As late as can be: the filling and syncing above take long for a large file.
        error = placeChecked(temporary.path, target, *expected);
    } else if (error == 0) {
        // link, unlike rename, never takes the place of a file that is there.
        const int placed = placing == Placing::replacing
                               ? ::rename(temporary.path.c_str(), target.c_str())
                               : ::link(temporary.path.c_str(), target.c_str());
        if (placed != 0) error = errno;
    }
    if (error != 0 || placing == Placing::creating || expected != nullptr)
        ::unlink(temporary.path.c_str());
    if (error == 0) AtomicFile::syncFolder(folderOf(target));
    return error;
}

}  // namespace

AtomicFile::Error AtomicFile::replace(const std::filesystem::path& target, std::string_view bytes,
                                      std::optional<mode_t> mode) {
    return write(target, bytes, mode, Placing::replacing);
}

AtomicFile::Error AtomicFile::replaceIf(const std::filesystem::path& target, std::string_view bytes,
                                        std::optional<mode_t> mode, const Expected& expected) {
    return write(target, bytes, mode, Placing::replacing, &expected);
}

AtomicFile::Error AtomicFile::create(const std::filesystem::path& target, std::string_view bytes,
                                     std::optional<mode_t> mode) {
    return write(target, bytes, mode, Placing::creating);
}

bool AtomicFile::isTemporaryName(std::string_view name, std::string_view targetName) {
    const std::size_t prefixLength = targetName.size() + 2;
    if (name.size() != prefixLength + suffixLength || name[0] != '.' ||
        name.substr(1, targetName.size()) != targetName || name[prefixLength - 1] != '.') {
        return false;
    }
    for (const char c : name.substr(prefixLength))
        if (!isNameLetter(c)) return false;
    return true;
}

bool AtomicFile::sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void AtomicFile::syncFolder(const std::filesystem::path& folder) {
    // Makes the new name durable. A file system that cannot sync folders has nothing to add.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace tovo
