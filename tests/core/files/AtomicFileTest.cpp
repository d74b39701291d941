#include "core/files/AtomicFile.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/files/RegularFileReader.h"
#include "support/TemporaryFolder.h"

namespace tovo::test {
namespace {

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytesOf(const std::filesystem::path& file) {
    return RegularFileReader(1 << 20).read(file).bytes.value_or("<unreadable>");
}

mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

TEST(AtomicFile, ReplacesTheWholeFileWithTheModeAskedForAndLeavesNothingBeside) {
    TemporaryFolder folder;
    const auto file = folder / "settings.json";
    std::ofstream(file) << "the old contents, longer than the new";
    ::chmod(file.c_str(), 0644);

    ASSERT_EQ(AtomicFile::replace(file, "new", 0640), 0);
    EXPECT_EQ(bytesOf(file), "new");
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"settings.json"});

    // Without a mode, the umask decides, as for any new file.
    const mode_t previous = ::umask(027);
    const int error = AtomicFile::replace(folder / "fresh", "x", std::nullopt);
    ::umask(previous);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(modeOf(folder / "fresh"), 0640u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TemporaryFolder folder;
    // The target is a folder with something in it: everything up to the rename succeeds.
    std::filesystem::create_directory(folder / "taken");
    std::ofstream(folder / "taken" / "kept") << "x";
    EXPECT_EQ(AtomicFile::replace(folder / "taken", "new", 0600), EISDIR);
    EXPECT_EQ(bytesOf(folder / "taken" / "kept"), "x");

    // The folder is a regular file: nothing can be made in it.
    std::ofstream(folder / "blocked") << "y";
    EXPECT_EQ(AtomicFile::replace(folder / "blocked" / "file", "new", 0600), ENOTDIR);
    EXPECT_EQ(bytesOf(folder / "blocked"), "y");

    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"blocked", "taken"}));
}

TEST(AtomicFile, CreateNeverReplacesAFileThatIsThere) {
    TemporaryFolder folder;
    const auto file = folder / "backup";
    ASSERT_EQ(AtomicFile::create(file, "first", 0600), 0);
    EXPECT_EQ(AtomicFile::create(file, "second", 0600), EEXIST);
    EXPECT_EQ(bytesOf(file), "first");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"backup"});
}

// The check stands for reading the target; what another writer does while it reads, and what
// the check finds, decide whether the edit lands. A writer's file that arrived during the check
// is never written over, even when the check read the old bytes before it came.
TEST(AtomicFile, ReplaceIfWritesOnlyOverTheFileItChecked) {
    struct Case {
        const char* name;
        const char* before;     // nullptr: no file
        const char* meanwhile;  // what another writer renames into place during the check
        bool checkAccepts;
        AtomicFile::Error expected;
        const char* after;
    };
    const Case cases[] = {
        {"nothing else writes", "old", nullptr, true, 0, "edit"},
        {"the check refuses", "old", nullptr, false, AtomicFile::targetChanged, "old"},
        {"a writer's file came after the bytes were read", "old", "theirs", true,
         AtomicFile::targetChanged, "theirs"},
        {"a file came where there was none", nullptr, "theirs", true, AtomicFile::targetChanged,
         "theirs"},
        {"a new file where there was none", nullptr, nullptr, true, 0, "edit"},
    };
    for (const auto& [name, before, meanwhile, checkAccepts, expected, after] : cases) {
        TemporaryFolder folder;
        const auto file = folder / "settings.json";
        if (before != nullptr) std::ofstream(file) << before;
        const auto check = [&](const std::filesystem::path& path) {
            EXPECT_EQ(path, file) << name;
            if (meanwhile != nullptr) {
                std::ofstream(folder / "theirs.new") << meanwhile;
                std::filesystem::rename(folder / "theirs.new", file);
            }
            return checkAccepts;
        };
        EXPECT_EQ(AtomicFile::replaceIf(file, "edit", 0600, check), expected) << name;
        EXPECT_EQ(bytesOf(file), after) << name;
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"settings.json"}) << name;
    }
}

TEST(AtomicFile, KnowsExactlyTheNamesOfItsTemporaryFiles) {
    const struct {
        const char* name;
        bool isTemporary;
    } cases[] = {
        {".history.json.AbC123", true},  {".history.json.000000", true},
        {".history.json.AbC12", false},  {".history.json.AbC1234", false},
        {".history.json.AbC-23", false}, {"history.json.AbC123", false},
        {".history.jsonXAbC123", false}, {".other.json.AbC123", false},
        {".history.json.unread", true},  {"history.json.unreadable", false},
        {".history.json", false},        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtomicFile::isTemporaryName(c.name, "history.json"), c.isTemporary) << c.name;
}

}  // namespace
}  // namespace tovo::test
