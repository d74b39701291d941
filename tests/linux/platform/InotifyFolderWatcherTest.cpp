// The folder watch on a real folder and the real loop.
#include "platform/linux/InotifyFolderWatcher.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "LoopTesting.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

namespace fs = std::filesystem;
using Change = FolderWatcher::Change;

// The changes reported after action, until the loop has been quiet for a while.
std::vector<Change> changesAfter(EpollMainLoop& loop, FolderWatcher& watcher,
                                 const fs::path& folder, const std::function<void()>& action) {
    std::vector<Change> changes;
    // Set before the action runs, so nothing the action does is missed; the reports are delivered
    // once the loop runs.
    Registration watch = watcher.watch(folder, [&](Change change) { changes.push_back(change); });
    EXPECT_TRUE(watch);
    action();
    // A change does not restart this timer: the loop runs for 0.3 s and then quits.
    const Registration quiet = loop.repeating(Seconds{0.3}, Seconds{0}, [&] { loop.quit(); });
    runBounded(loop);
    return changes;
}

TEST(InotifyFolderWatcher, ReportsEntriesAndTheFolderGoingButNotWrites) {
    EpollMainLoop loop;
    InotifyFolderWatcher watcher(loop);
    test::TemporaryFolder folder;
    const auto watched = folder / "Tovo";
    // The list of changes is exact: an empty one demands silence, and a single value rules out
    // duplicates.
    struct Case {
        const char* name;
        std::function<void()> action;
        std::vector<Change> changes;
    };
    // The cases share one folder and depend on their order: the append needs the "a" made first,
    // and the removal needs the "b" renamed in. "a" is still there when the folder is removed, yet
    // only folderGone may be reported.
    const std::vector<Case> cases = {
        {"an entry made", [&] { std::ofstream(watched / "a") << "x"; }, {Change::entries}},
        {"a file written", [&] { std::ofstream(watched / "a", std::ios::app) << "more"; }, {}},
        {"an entry renamed in",
         [&] {
             // Made beside the watched folder, so only the rename touches it.
             std::ofstream(folder / "outside") << "x";
             fs::rename(folder / "outside", watched / "b");
         },
         {Change::entries}},
        {"an entry removed", [&] { fs::remove(watched / "b"); }, {Change::entries}},
        {"the folder removed", [&] { fs::remove_all(watched); }, {Change::folderGone}},
        {"the folder moved", [&] { fs::rename(watched, folder / "Moved"); }, {Change::folderGone}},
    };
    for (const auto& [name, action, changes] : cases) {
        // Restores the folder after a case that removed or moved it, and otherwise leaves its
        // files alone.
        fs::create_directories(watched);
        EXPECT_EQ(changesAfter(loop, watcher, watched, action), changes) << name;
    }
    EXPECT_FALSE(watcher.watch(folder / "missing", [](Change) {}));
}

}  // namespace
}  // namespace tovo
