#pragma once

#include <filesystem>
#include <functional>

#include "core/platform/Registration.h"

namespace tovo {

// Tells when the entries of a folder change, without polling, so that an idle process is woken
// only by a change.
class FolderWatcher {
public:
    enum class Change {
        entries,     // an entry was created, removed or renamed in or out
        folderGone,  // the folder itself was removed or renamed; the watch has ended
    };

    virtual ~FolderWatcher() = default;

    // Calls back on the main loop after changes, which may come together in one call. Gives an
    // empty registration when the folder cannot be watched (it is missing, say).
    virtual Registration watch(const std::filesystem::path& folder,
                               std::function<void(Change)> onChange) = 0;
};

}  // namespace tovo
