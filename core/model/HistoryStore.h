#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/History.h"
#include "core/model/Preferences.h"

namespace tovo {

// What a store file held, as far as it could be read.
struct StoreContents {
    std::optional<History> history;
    std::optional<Preferences> prefs;
    // Part of the file could not be read, so replacing the file would lose it.
    bool hasUnreadablePart = false;

    bool operator==(const StoreContents&) const = default;
};

// The store's text: {"history": ..., "prefs": ...}. A file with neither member is read as a
// bare history, the form older stores had. A member that fails to decode is left out and the
// other one is still taken.
StoreContents decodeStore(std::string_view text);
std::string encodeStore(const History& history, const Preferences& prefs);

// The store file. Writes replace it atomically with mode 0600. A file that was not wholly
// readable, or is no regular file, is kept beside it, as `<file>.unreadable`, before the first
// write replaces it.
class HistoryStore {
public:
    struct SaveResult {
        bool written = false;
        // Where an unreadable earlier file was kept during this save.
        std::optional<std::filesystem::path> keptUnreadableAs;
    };

    explicit HistoryStore(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

    // A missing file reads as empty contents.
    StoreContents load();
    // Failures leave the old file as it was and no temporary file behind.
    SaveResult save(const History& history, const Preferences& prefs);

private:
    std::filesystem::path file_;
    bool keepBeforeReplacing_ = false;
};

namespace storefile {

// The whole regular file, or the errno of the failure (EINVAL: not a regular file, or too
// large to be a store).
struct ReadResult {
    std::optional<std::string> contents;
    int error = 0;
};
ReadResult read(const std::filesystem::path& file);

// Writes a temporary file in the same folder, syncs it, renames it over file and syncs the
// folder. On failure the temporary file is removed and file is unchanged.
bool writeAtomically(const std::filesystem::path& file, std::string_view contents);

// Keeps what is at file under the first free name of file.unreadable, file.unreadable-2, ...
// without ever replacing one. Nothing when file is gone (there is nothing left to lose). A FIFO
// or a folder in the file's place is moved there, since it has no bytes to copy.
enum class KeepOutcome { kept, nothingToKeep, failed };
struct KeepResult {
    KeepOutcome outcome;
    std::filesystem::path keptAs;
};
KeepResult keepAside(const std::filesystem::path& file);

// Removes the temporary files that writes of file left when they were cut short: only names of
// their exact form, only regular files of this user.
void removeStaleTemporaryFiles(const std::filesystem::path& file);

}  // namespace storefile

}  // namespace tovo
