#include "core/model/HistoryStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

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
        contents.prefs = Preferences::fromStoredForm(*prefs);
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

void HistoryStore::createFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // Existing folders are left as they are; a failure shows later as a failed save.
        ::mkdir(partial.c_str(), 0700);
    }
}

namespace storefile {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Creates target with the bytes of source, failing if target exists.
int copyExclusively(const std::filesystem::path& source, const std::filesystem::path& target) {
    const auto read = storefile::read(source);
    if (!read.contents) return read.error;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const bool ok = writeAll(fd, *read.contents) && ::fsync(fd) == 0;
    const int error = ok ? 0 : errno;
    if (::close(fd) != 0 || !ok) {
        ::unlink(target.c_str());
        return error != 0 ? error : EIO;
    }
    return 0;
}

}  // namespace

ReadResult read(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, errno};
    std::string contents;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return {std::nullopt, error};
        }
        contents.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return {std::move(contents), 0};
}

bool writeAtomically(const std::filesystem::path& file, std::string_view contents) {
    const auto folder = folderOf(file);
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

KeepResult keepAside(const std::filesystem::path& file) {
    constexpr int attempts = 1000;
    for (int n = 1; n <= attempts; ++n) {
        auto target = file;
        target += n == 1 ? ".unreadable" : ".unreadable-" + std::to_string(n);
        // A hard link keeps the very bytes without copying and never replaces a target.
        int error = ::link(file.c_str(), target.c_str()) == 0 ? 0 : errno;
        if (error != 0 && error != EEXIST && error != ENOENT) error = copyExclusively(file, target);
        if (error == 0) {
            syncFolder(folderOf(file));
            return {KeepOutcome::kept, target};
        }
        if (error == ENOENT) return {KeepOutcome::nothingToKeep, {}};
        if (error != EEXIST) return {KeepOutcome::failed, {}};
    }
    return {KeepOutcome::failed, {}};
}

}  // namespace storefile

}  // namespace tovo
