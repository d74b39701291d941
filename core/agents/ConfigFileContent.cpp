#include "core/agents/ConfigFileContent.h"

#include <cerrno>

#include "core/files/RegularFileReader.h"

namespace tovo {
namespace {

// Far beyond what agents write (Claude Code's file reaches tens of megabytes), and still a
// size that can be held in memory twice while it is edited.
constexpr std::size_t maxConfigBytes = 256 * 1024 * 1024;

}  // namespace

ConfigFileContent ConfigFileContent::read(const std::filesystem::path& path) {
    auto read = RegularFileReader(maxConfigBytes).read(path);
    if (read.bytes) return {std::move(read.bytes), {}};
    // Only a missing file is treated as missing: ENOTDIR means something is in the way.
    if (read.error == ENOENT) return {};
    return {std::nullopt, std::move(read.reason)};
}

}  // namespace tovo
