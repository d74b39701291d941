#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovo {

// What reading an agent's configuration file found: its bytes, nothing when it does not exist,
// or why it exists but cannot be read. A file that cannot be read is never treated as missing,
// so a connect never writes over content it could not see.
struct ConfigFileContent {
    std::optional<std::string> bytes;
    // The system's reason when the file exists but cannot be read; empty otherwise.
    std::string unreadable;
    // The file exists but may not be written: a rename would replace it all the same, so a file
    // the user made read-only is never edited.
    bool readOnly = false;

    static ConfigFileContent read(const std::filesystem::path& path);

    bool isUnreadable() const { return !unreadable.empty(); }
    // The blocked reason for a file that cannot be read.
    std::string unreadableReason() const { return "cannot be read: " + unreadable; }

    bool operator==(const ConfigFileContent&) const = default;
};

}  // namespace tovo
