/*
 * Checks reading an agent's configuration file and replacing it, on real files in a temporary
 * home. A read gives the bytes, nothing for a missing file, or a reason why the file cannot be
 * read. A write is handed both the new bytes and the bytes the edit was made on; it goes ahead
 * only if the file still holds the latter, and keeps a backup when asked to. Links, permissions
 * and the state of the folder after a failure are checked along with the contents.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "core/agents/ConfigFileContent.h"
#include "core/agents/ConfigFileWriter.h"

namespace tovo {
namespace {

using testing::contents;
using testing::permissionsOf;
using testing::TemporaryHome;

TEST(ConfigFileContent, ReadsBytesOrTellsWhyNot) {
    TemporaryHome home;
    // The explicit length of 5 carries the NUL byte and the "x" behind it into the string; without
    // it the text would end after the line break. Reading must not stop at the NUL either.
    const auto file = home.write("a/settings.json", std::string("{}\n\0x", 5));
    EXPECT_EQ(ConfigFileContent::read(file), (ConfigFileContent{std::string("{}\n\0x", 5), {}}));
    // A missing file equals an empty ConfigFileContent, with neither bytes nor a reason, and so
    // does a file whose folder is missing.
    EXPECT_EQ(ConfigFileContent::read(home.path() / "a/missing.json"), ConfigFileContent{});
    EXPECT_EQ(ConfigFileContent::read(home.path() / "missing/missing.json"), ConfigFileContent{});

    std::filesystem::create_directories(home.path() / "folder.json");
    const auto folder = ConfigFileContent::read(home.path() / "folder.json");
    EXPECT_EQ(folder.unreadableReason(), "cannot be read: Is a directory");

    // A FIFO in a file's place must neither hang the reader nor count as missing.
    ASSERT_EQ(::mkfifo((home.path() / "fifo.json").c_str(), 0600), 0);
    EXPECT_EQ(ConfigFileContent::read(home.path() / "fifo.json").unreadableReason(),
              "cannot be read: not a regular file");

    // Here a file stands where a folder is needed. That is an error and must not pass for a
    // missing file, which a caller would feel free to create.
    EXPECT_EQ(ConfigFileContent::read(file / "below").unreadableReason(),
              "cannot be read: Not a directory");

    if (::geteuid() != 0) {  // root reads whatever the permissions say
        const auto locked = home.write("locked.json", "{}", 0000);
        EXPECT_EQ(ConfigFileContent::read(locked).unreadableReason(),
                  "cannot be read: Permission denied");
    }
}

TEST(ConfigFileWriter, CreatesFoldersAndFileWithoutBackup) {
    TemporaryHome home;
    const auto file = home.path() / ".claude/deep/settings.json";
    writeConfigFile(home.environment(), "{}\n", file, std::nullopt, true);
    EXPECT_EQ(contents(file), "{}\n");
    EXPECT_FALSE(std::filesystem::exists(backupPath(file)));
    // umask can only be read by setting it, so the second call puts the old mask back at once.
    // With a mask of 022 the new file must get 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(permissionsOf(file), 0666 & ~mask);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(ConfigFileWriter, UnchangedContentIsNotWritten) {
    TemporaryHome home;
    const auto file = home.write("settings.json", "{}\n");
    const auto before = std::filesystem::last_write_time(file);
    struct stat info {};
    ::stat(file.c_str(), &info);
    writeConfigFile(home.environment(), "{}\n", file, std::string("{}\n"), true);
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    // A replacement by renaming would give the path another inode, so an equal inode and time
    // together show that the file was left alone.
    EXPECT_EQ(after.st_ino, info.st_ino);
    EXPECT_FALSE(std::filesystem::exists(backupPath(file)));
}

TEST(ConfigFileWriter, BacksUpOnceWithTheFilePermissions) {
    TemporaryHome home;
    const auto file = home.write("settings.json", "original", 0600);
    writeConfigFile(home.environment(), "first", file, std::string("original"), true);
    EXPECT_EQ(contents(file), "first");
    EXPECT_EQ(contents(backupPath(file)), "original");
    EXPECT_EQ(permissionsOf(backupPath(file)), 0600u);
    EXPECT_EQ(permissionsOf(file), 0600u);

    // The backup holds the file as it was before Tovo's first write. Were it renewed here it would
    // hold "first", and the user's own text would be lost.
    writeConfigFile(home.environment(), "second", file, std::string("first"), true);
    EXPECT_EQ(contents(file), "second");
    EXPECT_EQ(contents(backupPath(file)), "original");

    const auto other = home.write("other.json", "user's");
    // The last argument asks for the backup; with false none is made, though the file existed and
    // changes.
    writeConfigFile(home.environment(), "tovo's", other, std::string("user's"), false);
    EXPECT_FALSE(std::filesystem::exists(backupPath(other)));
}

TEST(ConfigFileWriter, EditsTheTargetOfALink) {
    TemporaryHome home;
    const auto target = home.write("dotfiles/claude-settings.json", "{}", 0600);
    std::filesystem::create_directories(home.path() / ".claude");
    const auto link = home.path() / ".claude/settings.json";
    // The target is relative to the link's own folder, so it must be resolved from .claude and not
    // from the working folder.
    std::filesystem::create_symlink("../dotfiles/claude-settings.json", link);

    writeConfigFile(home.environment(), "{\"a\": 1}", link, std::string("{}"), true);

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "../dotfiles/claude-settings.json");
    EXPECT_EQ(contents(target), "{\"a\": 1}");
    EXPECT_EQ(permissionsOf(target), 0600u);
    // The backup belongs beside the file that is really edited, not beside the link.
    EXPECT_EQ(contents(backupPath(target)), "{}");
    EXPECT_FALSE(std::filesystem::exists(backupPath(link)));

    // A link whose target does not exist yet gets its target created.
    const auto dangling = home.path() / ".cursor-link.json";
    std::filesystem::create_symlink(home.path() / "dotfiles/new/cursor.json", dangling);
    writeConfigFile(home.environment(), "new", dangling, std::nullopt, true);
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(contents(home.path() / "dotfiles/new/cursor.json"), "new");
}

TEST(ConfigFileWriter, FailuresNameTheFileAndLeaveNothingBehind) {
    TemporaryHome home;
    const auto blocker = home.write("file", "x");
    try {
        writeConfigFile(home.environment(), "{}", blocker / "settings.json", std::nullopt, false);
        FAIL() << "wrote below a file";
    } catch (const std::system_error& error) {
        // The message names the part of the path that stood in the way, "file", and not the
        // settings file asked for. The home folder is shortened to "~".
        EXPECT_EQ(std::string(error.what()), "~/file: cannot be created: Not a directory");
    }

    // A folder in the file's place cannot be replaced; the temporary file is cleaned up.
    std::filesystem::create_directories(home.path() / "cfg/settings.json");
    try {
        writeConfigFile(home.environment(), "{}", home.path() / "cfg/settings.json", std::nullopt,
                        false);
        FAIL() << "replaced a folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "~/cfg/settings.json: cannot be written: Is a directory");
    }
    // The one entry is the settings.json folder itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path() / "cfg"), {}), 1);
}

// An edit made on bytes that are no longer the file's is refused, leaving the file and its
// folder as another program left them.
TEST(ConfigFileWriter, AFileChangedSinceItWasReadIsNotReplaced) {
    TemporaryHome home;
    struct Case {
        const char* name;
        std::optional<std::string> there;  // what the file holds now; nothing: no file
        std::optional<std::string> read;   // what the edit was made on
    };
    // The second row has the same length on both sides, so comparing sizes would miss the change.
    // In the last two rows the presence of the file is what differs.
    const std::vector<Case> cases = {
        {"rewritten", "{\"b\": 2}", "{\"a\": 1}"},
        {"rewritten to the same size", "{\"a\": 2}", "{\"a\": 1}"},
        {"created meanwhile", "{\"b\": 2}", std::nullopt},
        {"removed meanwhile", std::nullopt, "{\"a\": 1}"},
    };
    const auto file = home.path() / "cfg/settings.json";
    for (const auto& [name, there, read] : cases) {
        std::filesystem::remove_all(home.path() / "cfg");
        std::filesystem::create_directories(home.path() / "cfg");
        if (there) home.write("cfg/settings.json", *there);
        EXPECT_THROW(writeConfigFile(home.environment(), "{\"tovo\": 1}", file, read, true),
                     ConfigFileChanged)
            << name;
        EXPECT_EQ(contents(file), there) << name;
        // A backup was asked for in each row, so the count also shows that a refused write makes
        // neither a backup nor a temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path() / "cfg"), {}),
                  there ? 1 : 0)
            << name;
    }
}

}  // namespace
}  // namespace tovo
