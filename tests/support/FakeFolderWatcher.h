#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "core/platform/FolderWatcher.h"
#include "support/VirtualLoop.h"

namespace tovo::test {

// Watches only what a test reports. A folder that does not exist cannot be watched, as on a
// real system.
class FakeFolderWatcher final : public FolderWatcher {
public:
    explicit FakeFolderWatcher(VirtualLoop& loop) : loop_(loop) {}

    Registration watch(const std::filesystem::path& folder,
                       std::function<void(Change)> onChange) override {
        if (!std::filesystem::is_directory(folder)) return {};
        const auto id = nextId_++;
        (*watches_)[id] = {folder,
                           std::make_shared<std::function<void(Change)>>(std::move(onChange))};
        return Registration([weak = std::weak_ptr(watches_), id] {
            if (auto watches = weak.lock()) watches->erase(id);
        });
    }

    // The change reaches every watch of folder on the loop, which is then drained; folderGone
    // ends those watches, as the kernel's do.
    void report(const std::filesystem::path& folder, Change change) {
        for (auto it = watches_->begin(); it != watches_->end();) {
            if (it->second.folder != folder) {
                ++it;
                continue;
            }
            loop_.post([action = it->second.onChange, change] { (*action)(change); });
            it = change == Change::folderGone ? watches_->erase(it) : std::next(it);
        }
        loop_.drain();
    }

    int watchCount() const { return static_cast<int>(watches_->size()); }

private:
    struct Watch {
        std::filesystem::path folder;
        std::shared_ptr<std::function<void(Change)>> onChange;
    };
    VirtualLoop& loop_;
    std::shared_ptr<std::map<int, Watch>> watches_ = std::make_shared<std::map<int, Watch>>();
    int nextId_ = 0;
};

}  // namespace tovo::test
