#include "core/model/HistoryStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/files/AtomicFile.h"
#include "core/files/RegularFileReader.h"
#include "core/model/PreferencesCoding.h"

namespace tovo {

namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

StoreContents decodeStore(std::string_view text) {
    // An empty file holds nothing that could be lost.
    if (isBlank(text)) return {};
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        StoreContents unreadable;
        unreadable.hasUnreadablePart = true;
        return unreadable;
    }

    const auto* history = member(json, "history");
    const auto* prefs = member(json, "prefs");
    StoreContents contents;
    if (history == nullptr && prefs == nullptr) {
        contents.history = historyFromStoredForm(json);
        contents.hasUnreadablePart = !contents.history;
        return contents;
    }
    if (history != nullptr) {
        contents.history = historyFromStoredForm(*history);
        contents.hasUnreadablePart |= !contents.history;
    }
    if (prefs != nullptr) {
        contents.prefs = preferencesFromStoredForm(*prefs);
        contents.hasUnreadablePart |= !contents.prefs;
    }
    return contents;
}

std::string encodeStore(const History& history, const Preferences& prefs) {
    nlohmann::json store;
    store["history"] = storedForm(history);
    store["prefs"] = prefs;
    return store.dump();
}

StoreContents HistoryStore::load() {
    // Only one application writes the store, and it has not written yet: what is there is left
    // from a write that a crash cut short.
    storefile::removeStaleTemporaryFiles(file_);
    const auto read = storefile::read(file_);
    if (!read.contents) {
        // A file that is there but cannot be read still holds what the user recorded.
        keepBeforeReplacing_ = read.error != ENOENT && read.error != ENOTDIR;
        return {};
    }
    auto contents = decodeStore(*read.contents);
    keepBeforeReplacing_ = contents.hasUnreadablePart;
    return contents;
}

HistoryStore::SaveResult HistoryStore::save(const History& history, const Preferences& prefs) {
    SaveResult result;
    if (keepBeforeReplacing_) {
        const auto kept = storefile::keepAside(file_);
        // Without a copy the file must not be replaced; the next save tries again.
        if (kept.outcome == storefile::KeepOutcome::failed) return result;
        if (kept.outcome == storefile::KeepOutcome::kept) result.keptUnreadableAs = kept.keptAs;
        keepBeforeReplacing_ = false;
    }
    result.written = storefile::writeAtomically(file_, encodeStore(history, prefs));
    return result;
}

namespace storefile {

namespace {

// A history of many years is a few hundred kilobytes; anything near this is not ours.
constexpr std::size_t maxStoreBytes = 16 * 1024 * 1024;

std::filesystem::path folderOf(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

bool isFree(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Keeps the very bytes under target without copying and without replacing what is there; a
// FIFO or a folder, which have no bytes to copy, move there instead. The 0 or errno of it.
int keepAs(const std::filesystem::path& file, const std::filesystem::path& target) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        // The folder is the user's own and private, so nothing else can take the name meanwhile.
        if (!isFree(target)) return EEXIST;
        return ::rename(file.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    if (::link(file.c_str(), target.c_str()) == 0) return 0;
    if (errno == EEXIST || errno == ENOENT) return errno;
    // Where hard links are not allowed, a copy.
    const auto read = storefile::read(file);
    if (!read.contents) return read.error != 0 ? read.error : EIO;
    return AtomicFile::create(target, *read.contents, 0600);
}

}  // namespace

ReadResult read(const std::filesystem::path& file) {
    auto read = RegularFileReader(maxStoreBytes).read(file);
    if (read.bytes) return {std::move(read.bytes), 0};
    return {std::nullopt, read.error != 0 ? read.error : EINVAL};
}

bool writeAtomically(const std::filesystem::path& file, std::string_view contents) {
    return AtomicFile::replace(file, contents, 0600) == 0;
}

KeepResult keepAside(const std::filesystem::path& file) {
    constexpr int attempts = 1000;
    for (int n = 1; n <= attempts; ++n) {
        auto target = file;
        target += n == 1 ? ".unreadable" : ".unreadable-" + std::to_string(n);
        const int error = keepAs(file, target);
        if (error == 0) {
            AtomicFile::syncFolder(folderOf(file));
            return {KeepOutcome::kept, target};
        }
        if (error == ENOENT) return {KeepOutcome::nothingToKeep, {}};
        if (error != EEXIST) return {KeepOutcome::failed, {}};
    }
    return {KeepOutcome::failed, {}};
}

void removeStaleTemporaryFiles(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folderOf(file), error)) {
        const auto path = entry.path();
        if (!AtomicFile::isTemporaryName(path.filename().string(), name)) continue;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        // Only what a write of ours can have left: someone else's file is not ours to remove.
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) ::unlink(path.c_str());
    }
}

}  // namespace storefile

}  // namespace tovo
