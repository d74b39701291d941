#include "core/agents/ConfigFileContent.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/RegularFileReader.h"

namespace tovo {
namespace {

// Far beyond what agents write (Claude Code's file reaches tens of megabytes), and still a
// size that can be held in memory twice while it is edited.
constexpr std::size_t maxConfigBytes = 256 * 1024 * 1024;

}  // namespace

ConfigFileContent ConfigFileContent::read(const std::filesystem::path& path) {
    auto read = RegularFileReader(maxConfigBytes).read(path);
    if (read.bytes) {
        // No write permission for anyone says "don't touch" even to root, whom access() lets
        // write.
        struct stat info {};
        const bool readOnly = (::stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0) ||
                              ::access(path.c_str(), W_OK) != 0;
        return {std::move(read.bytes), {}, readOnly};
    }
    // Only a missing file is treated as missing: ENOTDIR means something is in the way.
    if (read.error == ENOENT) return {};
    return {std::nullopt, std::move(read.reason)};
}

}  // namespace tovo
