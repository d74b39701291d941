#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/agents/AgentEnvironment.h"

namespace tovo {

// Writes an agent's configuration file so that a write that changes nothing does not happen, a
// linked file stays a link with its target edited, the user's file as it was before Tovo first
// edited it is kept once beside it (when `backup`), the new content replaces the old atomically,
// and the file keeps its permissions. `old` is what was read before the edit, nothing when the
// file did not exist. Throws std::system_error, naming the file as the environment shows it,
// and ConfigFileChanged, writing nothing, when the file no longer holds `old` just before it is
// replaced: the edit was made on bytes that are gone, and would take back someone's write.
struct ConfigFileChanged : std::runtime_error {
    explicit ConfigFileChanged(const std::string& displayPath)
        : std::runtime_error(displayPath + ": changed while Tovo was editing it") {}
};

void writeConfigFile(const AgentEnvironment& environment, std::string_view bytes,
                     const std::filesystem::path& file, std::optional<std::string_view> old,
                     bool backup);

// Where the one-time backup of a configuration file goes.
std::filesystem::path backupPath(const std::filesystem::path& target);

}  // namespace tovo
