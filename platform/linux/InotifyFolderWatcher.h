#pragma once

#include "core/platform/FolderWatcher.h"
#include "core/platform/MainLoop.h"

namespace tovo {

// The folder watch on inotify: one instance per watch, read on the main loop. Only entries
// created, removed or renamed are asked for, so writes into files do not wake the loop.
class InotifyFolderWatcher final : public FolderWatcher {
public:
    explicit InotifyFolderWatcher(MainLoop& loop) : loop_(loop) {}

    Registration watch(const std::filesystem::path& folder,
                       std::function<void(Change)> onChange) override;

private:
    MainLoop& loop_;
};

}  // namespace tovo
