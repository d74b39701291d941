/*
 * Checks what the model takes from its JSON store at creation and what it writes back. Most tests
 * place a file, create the model, compare its history and preferences, and then toggle it, because
 * the start of a session is what triggers the first save. Content that cannot be read is kept
 * under a free name next to the store, so the save never destroys it. Failed saves leave the state
 * in memory, and the next save that succeeds writes all of it.
 */
#include <fstream>
#include <sys/stat.h>

#include "ModelFixture.h"

namespace tovo::test {
namespace {

class ModelStore : public ModelTest {
protected:
    // A file that cannot be read yields a marker text, so the comparison fails visibly instead of
    // throwing.
    static std::string contentsOf(const std::filesystem::path& file) {
        return storefile::read(file).contents.value_or("<unreadable>");
    }
    // Sorted because a directory iterator gives no particular order. Comparing the whole listing
    // also catches temporary files left behind by a save.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ModelStore, AMissingStoreStartsEmptyAndTheFirstSaveCreatesIt) {
    systemAt(local(6, 10, 12, 0));
    auto& model = createModel();
    EXPECT_EQ(model.history(), History{});
    EXPECT_EQ(model.prefs(), Preferences{});
    // Creating the model only reads. The file appears with the first save.
    EXPECT_FALSE(std::filesystem::exists(storePath));

    model.toggle();
    struct stat info {};
    ASSERT_EQ(::stat(storePath.c_str(), &info), 0);
    // The mask drops the file type bits. Only the owner may read or write the store.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto json = storedJSON();
    EXPECT_EQ(json["history"]["sessionCount"], 1);
    // The session has just begun, so it is counted already but has no seconds to its day yet.
    EXPECT_EQ(json["history"]["totals"], nlohmann::json::object());
    EXPECT_EQ(json["prefs"]["startMinutes"], 540);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"history.json"});
}

// What a store file yields at launch, and whether it is kept aside before it is replaced.
TEST_F(ModelStore, ReadsEachFormOfTheStore) {
    const History someHistory{{{"2026-06-09", Seconds{3600}}}, Seconds{7}, 3, Seconds{45}};
    // The stored start of 1500 lies beyond the 1440 minutes of a day. It is read as 1410 with the
    // end at 1440, which leaves a window of 30 minutes. The schedule stays off because the text
    // does not mention it.
    auto lateWindow = officeHours(1410, 1440);
    lateWindow.scheduleEnabled = false;
    struct Case {
        const char* name;
        std::string text;
        History history;
        Preferences prefs;
        bool keptAside;
    };
    const std::vector<Case> cases = {
        {"store object",
         R"({"history":{"totals":{"2026-06-09":3600},"carried":7,"sessionCount":3,)"
         R"("lastSessionDuration":45},"prefs":{"startMinutes":1500}})",
         someHistory, lateWindow, false},
        {"bare history of an older store",
         R"({"totals":{"2026-06-09":3600},"carried":7,"sessionCount":3,"lastSessionDuration":45})",
         someHistory, Preferences{}, false},
        {"prefs only", R"({"prefs":{"startMinutes":1500}})", History{}, lateWindow, false},
        {"null members count as missing", R"({"history":null,"prefs":{"startMinutes":1500}})",
         History{}, lateWindow, false},
        {"empty object", "{}", History{}, Preferences{}, false},
        {"empty file", "", History{}, Preferences{}, false},
        {"not JSON", "{\"history\": {\"totals\": {\"2026-06-09\": 36", History{}, Preferences{},
         true},
        {"JSON but not an object", "[1,2,3]", History{}, Preferences{}, true},
        {"prefs undecodable: the history is still taken",
         R"({"history":{"totals":{"2026-06-09":3600},"carried":7,"sessionCount":3,)"
         R"("lastSessionDuration":45},"prefs":{"days":"weekdays"}})",
         someHistory, Preferences{}, true},
        {"history undecodable: the prefs are still taken",
         R"({"history":{"totals":{"2026-06-09":"an hour"}},"prefs":{"startMinutes":1500}})",
         History{}, lateWindow, true},
        {"bare history undecodable", R"({"sessionCount":"three"})", History{}, Preferences{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied so that copies kept by an earlier case neither count in this one
        // nor change the name of its copy.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directory(folder.path());
        writeStore(c.text);
        systemAt(local(6, 10, 12, 0));
        auto& model = createModel();
        EXPECT_EQ(model.history(), c.history);
        EXPECT_EQ(model.prefs(), c.prefs);

        model.toggle();  // the first save
        // The first save has to carry on from the history that was read. With undecodable
        // preferences, for example, the count still goes from 3 to 4.
        EXPECT_EQ(storedJSON()["history"]["sessionCount"], c.history.sessionCount + 1);
        const auto unreadable = folder / "history.json.unreadable";
        EXPECT_EQ(std::filesystem::exists(unreadable), c.keptAside);
        if (c.keptAside) {
            // The copy holds the original text unchanged, including the half that could be
            // decoded.
            EXPECT_EQ(contentsOf(unreadable), c.text);
            EXPECT_EQ(system->log.lines(),
                      std::vector<std::string>{"tovo: kept the unreadable store as " +
                                               unreadable.string()});
        } else {
            EXPECT_TRUE(system->log.lines().empty());
        }
        model.toggle();  // later saves keep nothing more
        // The store itself, plus one copy if it was unreadable. By the second toggle the file on
        // disk is the model's own, so there is nothing to keep.
        EXPECT_EQ(folderEntries().size(), c.keptAside ? 2u : 1u);
    }
}

// Numbers out of range are clamped on reading, so nothing of the store is set aside or lost,
// and counting the next session does not wrap the count round to a negative one.
TEST_F(ModelStore, AHistoryOutOfRangeIsClampedAndTheRestOfTheStoreKept) {
    // Three values are out of range or at its edge: a negative day and a negative carried time,
    // which are read as zero, and a session count at the largest 64-bit value.
    writeStore(R"({"history":{"totals":{"2026-06-09":-3600,"2026-06-10":120},"carried":-7,)"
               R"("sessionCount":9223372036854775807,"lastSessionDuration":45},)"
               R"("prefs":{"startMinutes":600}})");
    systemAt(local(6, 10, 12, 0));
    auto& model = createModel();
    EXPECT_EQ(model.prefs().startMinutes, 600);
    EXPECT_EQ(model.history().total("2026-06-09"), Seconds{0});
    EXPECT_EQ(model.history().carried, Seconds{0});
    // The clamped zeros add nothing, so only the 120 seconds of 10 June remain.
    EXPECT_DOUBLE_EQ(model.allTimeTotal().count(), 120);

    model.toggle();
    system->loop.advance(std::chrono::minutes(1));
    model.toggle();
    // The count stays at its maximum. Adding one would overflow a signed integer, which is
    // undefined behaviour.
    EXPECT_EQ(model.history().sessionCount, std::numeric_limits<int64_t>::max());
    const auto stored = storedJSON()["history"];
    EXPECT_EQ(stored["sessionCount"], std::numeric_limits<int64_t>::max());
    EXPECT_EQ(stored["carried"], 0);
    // The 120 seconds read from the file plus the minute just run.
    EXPECT_EQ(stored["totals"]["2026-06-10"], 180);
    EXPECT_EQ(stored["lastSessionDuration"], 60);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"history.json"});
}

// The plain name and the one ending in -2 are taken, so the search for a free name has to go on to
// -3.
TEST_F(ModelStore, AnEarlierUnreadableCopyIsNeverReplaced) {
    std::ofstream(folder / "history.json.unreadable") << "first";
    std::ofstream(folder / "history.json.unreadable-2") << "second";
    writeStore("third, not JSON either");
    systemAt(local(6, 10, 12, 0));
    createModel().toggle();

    EXPECT_EQ(contentsOf(folder / "history.json.unreadable"), "first");
    EXPECT_EQ(contentsOf(folder / "history.json.unreadable-2"), "second");
    EXPECT_EQ(contentsOf(folder / "history.json.unreadable-3"), "third, not JSON either");
    EXPECT_EQ(storedJSON()["history"]["sessionCount"], 1);
}

TEST_F(ModelStore, AStoreThatIsAFolderIsKeptAsideAndTheStateSaved) {
    std::filesystem::create_directory(storePath);
    std::ofstream(storePath / "inside") << "kept";
    systemAt(local(6, 10, 12, 0));
    auto& model = createModel();
    model.toggle();
    // The second toggle saves again. The single line expected in the log shows that nothing more
    // was set aside.
    model.toggle();

    EXPECT_EQ(storedJSON()["history"]["sessionCount"], 1);
    EXPECT_EQ(contentsOf(folder / "history.json.unreadable" / "inside"), "kept");
    EXPECT_EQ(system->log.lines(),
              std::vector<std::string>{"tovo: kept the unreadable store as " +
                                       (folder / "history.json.unreadable").string()});
}

// A regular file stands where the store's folder belongs. This makes every save fail even for a
// user whom permission bits would not stop.
TEST_F(ModelStore, AFolderThatCannotBeWrittenKeepsTheStateForTheNextSave) {
    const auto blocked = folder / "Tovo";
    std::ofstream(blocked) << "a file where the folder should be";
    storePath = blocked / "history.json";
    systemAt(local(6, 10, 12, 0));
    auto& model = createModel();
    model.toggle();
    // The checkpoints in these four minutes cannot save. The session goes on, the time is counted
    // in memory and nothing is logged.
    system->loop.advance(std::chrono::minutes(4));
    EXPECT_TRUE(model.isEnabled());
    EXPECT_DOUBLE_EQ(model.history().total(dayKeyOf(local(6, 10))).count(), 240);
    EXPECT_TRUE(system->log.lines().empty());

    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    // The next checkpoints find a usable folder. Each save writes the whole state, so the 240
    // seconds from before are not lost: 240 + 360 = 600.
    system->loop.advance(std::chrono::minutes(6));
    EXPECT_EQ(storedJSON()["history"]["sessionCount"], 1);
    EXPECT_DOUBLE_EQ(storedHistory().total(dayKeyOf(local(6, 10))).count(), 600);
    // The store is the only entry, so the failed attempts and the later saves leave nothing beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(blocked),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ModelStore, ShutdownWritesTheWholeState) {
    auto prefs = officeHours();
    prefs.days = {0};  // not this Wednesday
    prefs.pauseOnLowBattery = false;
    auto& model = launch(local(6, 10, 12, 0), prefs);
    model.toggle();
    // 90 seconds is short of the first checkpoint at two minutes, so the time found later can only
    // have been saved by shutdown().
    system->loop.advance(std::chrono::seconds(90));
    model.shutdown();

    // The second model reads the same store path and knows of the first one only through the file.
    systemAt(local(6, 10, 12, 5));
    auto& reloaded = createModel();
    EXPECT_EQ(reloaded.prefs(), prefs);
    EXPECT_EQ(reloaded.history().sessionCount, 1);
    EXPECT_DOUBLE_EQ(reloaded.history().lastSessionDuration.count(), 90);
    EXPECT_DOUBLE_EQ(reloaded.total(local(6, 10)).count(), 90);
    EXPECT_FALSE(reloaded.isEnabled());  // the switch is not restored
}

TEST_F(ModelStore, TheDefaultStoreLivesInTheDataFolder) {
    const auto dataHome = folder / "data";
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // The path has to be asked for while the variable is set. The variable belongs to the whole
    // process, so it is removed before anything else can read it.
    const auto path = TovoModel::defaultStorePath();
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(path, dataHome / "Tovo" / "history.json");
}

}  // namespace
}  // namespace tovo::test
