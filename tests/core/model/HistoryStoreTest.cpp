/*
 * Checks saving and loading against real files, in a temporary folder that is new for each case.
 * The storefile functions replace a file in one step and keep an old one under a free name;
 * HistoryStore is driven through load() and then save(). When the load met something it could not
 * read, the next save must first put the old entry out of the way, or else refuse to write. Many
 * cases compare the whole folder listing, so a stray temporary file makes them fail too.
 */
#include "core/model/HistoryStore.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TemporaryFolder.h"

namespace tovo::test {
namespace {

// Hidden names are listed too, which is how leftover temporary files come to light. Sorting is
// needed because directory_iterator gives no fixed order.
std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The fallback text tells a file that cannot be read from an empty one.
std::string contents(const std::filesystem::path& file) {
    return storefile::read(file).contents.value_or("<unreadable>");
}

TEST(StoreFile, ReplacesTheFileWholeAndPrivate) {
    TemporaryFolder folder;
    const auto file = folder / "history.json";
    // The longer old text would leave a tail behind if the new one were written over it in place
    // without truncating. The unnamed stream is closed at the end of the statement, so the text is
    // in the file before the next line.
    std::ofstream(file) << "old and longer than the new contents";
    std::filesystem::permissions(file, std::filesystem::perms(0644));

    ASSERT_TRUE(storefile::writeAtomically(file, "new"));
    EXPECT_EQ(contents(file), "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"history.json"});
}

TEST(StoreFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TemporaryFolder folder;
    // The target is a non-empty folder: everything up to the rename succeeds, the rename fails.
    const auto file = folder / "history.json";
    std::filesystem::create_directory(file);
    std::ofstream(file / "kept") << "x";
    EXPECT_FALSE(storefile::writeAtomically(file, "new"));
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"history.json"});
    EXPECT_EQ(contents(file / "kept"), "x");

    // A folder that is a regular file: nothing can be created in it.
    std::ofstream(folder / "blocked") << "y";
    EXPECT_FALSE(storefile::writeAtomically(folder / "blocked" / "history.json", "new"));
    EXPECT_EQ(contents(folder / "blocked"), "y");
}

TEST(StoreFile, KeepsAsideUnderTheFirstFreeName) {
    TemporaryFolder folder;
    const auto file = folder / "history.json";
    EXPECT_EQ(storefile::keepAside(file).outcome, storefile::KeepOutcome::nothingToKeep);

    std::ofstream(file) << "one";
    auto kept = storefile::keepAside(file);
    EXPECT_EQ(kept.outcome, storefile::KeepOutcome::kept);
    EXPECT_EQ(kept.keptAs, folder / "history.json.unreadable");

    ASSERT_TRUE(storefile::writeAtomically(file, "two"));
    kept = storefile::keepAside(file);
    EXPECT_EQ(kept.keptAs, folder / "history.json.unreadable-2");
    // The copies stay what they were when the store is replaced again.
    ASSERT_TRUE(storefile::writeAtomically(file, "three"));
    // If a kept copy shared its data with the store file, a write in place would show up here as
    // "three".
    EXPECT_EQ(contents(folder / "history.json.unreadable"), "one");
    EXPECT_EQ(contents(folder / "history.json.unreadable-2"), "two");
}

TEST(HistoryStore, DoesNotReplaceAFileItCouldNotKeep) {
    TemporaryFolder folder;
    const auto file = folder / "history.json";
    std::ofstream(file) << "not json";
    // Every name it could be kept under is taken.
    std::ofstream(folder / "history.json.unreadable");
    // Together with the plain name above, suffixes 2 to 1000 take 1000 names. The search is
    // expected to give up there, although -1001 would be free.
    for (int n = 2; n <= 1000; ++n)
        std::ofstream(folder / ("history.json.unreadable-" + std::to_string(n)));
    HistoryStore store(file);
    EXPECT_TRUE(store.load().hasUnreadablePart);
    const auto result = store.save({}, {});
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.keptUnreadableAs, std::nullopt);
    EXPECT_EQ(contents(file), "not json");
}

// A FIFO is opened without waiting for a writer; a folder, which no write can replace, and a
// FIFO are moved aside whole before the first save.
TEST(HistoryStore, AStoreThatIsNoRegularFileIsMovedAsideBeforeTheFirstSave) {
    for (const bool fifo : {true, false}) {
        TemporaryFolder folder;
        const auto file = folder / "history.json";
        if (fifo) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            std::filesystem::create_directory(file);
            std::ofstream(file / "inside") << "kept";
        }
        HistoryStore store(file);
        // Loading runs on its own thread so that a blocked open shows up as a timeout and not as a
        // hung test.
        auto loading = std::async(std::launch::async, [&] { return store.load(); });
        // After a timeout, opening the write end lets a reader stuck in open() go on; otherwise
        // get() below would wait for ever. O_NONBLOCK keeps this thread from getting stuck in the
        // same way.
        if (loading.wait_for(std::chrono::seconds(2)) == std::future_status::timeout) {
            ADD_FAILURE() << "loading a FIFO blocked";
            ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_EQ(loading.get(), StoreContents{});

        const auto result = store.save({}, {});
        EXPECT_TRUE(result.written);
        EXPECT_EQ(result.keptUnreadableAs, folder / "history.json.unreadable");
        EXPECT_EQ(decodeStore(contents(file)).history, History{});
        struct stat kept {};
        // The kind of entry tells a move from a copy of its contents: the FIFO must still be a
        // FIFO and the folder a folder. lstat looks at the entry itself and follows no link.
        ASSERT_EQ(::lstat((folder / "history.json.unreadable").c_str(), &kept), 0);
        EXPECT_EQ(fifo ? S_ISFIFO(kept.st_mode) : S_ISDIR(kept.st_mode), true);
        EXPECT_EQ(entries(folder.path()),
                  (std::vector<std::string>{"history.json", "history.json.unreadable"}));
    }
}

TEST(HistoryStore, LoadingRemovesTheTemporaryFilesOfCutShortWritesOnly) {
    TemporaryFolder folder;
    const auto file = folder / "history.json";
    for (const char* name : {".history.json.AbC123", ".history.json.000000"})
        std::ofstream(folder / name) << "{\"hist";
    // The first three names each miss the pattern of dot, store file name, dot and six characters
    // in one respect: five characters, another file name, no leading dot. The last one fits the
    // pattern but becomes a folder below, and a folder must stay.
    const std::vector<std::string> others = {".history.json.AbC12", ".other.json.AbC123",
                                             "history.json.AbC123", ".history.json.Dir123"};
    for (const auto& name : others)
        std::ofstream(folder / name) << "not a temporary file of the store";
    // The loop above made this name as a file, and a folder cannot be created while the file holds
    // it.
    std::filesystem::remove(folder / ".history.json.Dir123");
    std::filesystem::create_directory(folder / ".history.json.Dir123");
    HistoryStore(file).load();
    auto expected = others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(folder.path()), expected);
}

TEST(HistoryStore, KeepsAnUnreadableFileOnceThenWritesNormally) {
    TemporaryFolder folder;
    const auto file = folder / "history.json";
    std::ofstream(file) << "not json";
    HistoryStore store(file);
    EXPECT_TRUE(store.load().hasUnreadablePart);

    auto result = store.save({}, {});
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.keptUnreadableAs, folder / "history.json.unreadable");
    // The first save left a readable file, so there is nothing more to keep. Keeping again would
    // add history.json.unreadable-2 to the listing below.
    result = store.save({}, {});
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.keptUnreadableAs, std::nullopt);
    EXPECT_EQ(entries(folder.path()),
              (std::vector<std::string>{"history.json", "history.json.unreadable"}));
    EXPECT_EQ(contents(folder / "history.json.unreadable"), "not json");
}

TEST(HistoryStore, WritesBothMembersAndReadsThemBack) {
    History history;
    history.totals["2026-06-10"] = Seconds{61.5};
    history.sessionCount = 2;
    Preferences prefs;
    prefs.scheduleEnabled = true;
    prefs.days = {0, 6};
    const auto text = encodeStore(history, prefs);
    const auto json = nlohmann::json::parse(text);
    // Exact sizes make this fail when a member is added to the stored form, even if it would
    // round-trip.
    EXPECT_EQ(json.size(), 2u);
    EXPECT_EQ(json["prefs"].size(), 5u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(decodeStore(text), (StoreContents{history, prefs, false}));
}

}  // namespace
}  // namespace tovo::test
