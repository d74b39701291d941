/*
 * Checks how PrivateFolder::prepare makes a folder private to the user, on real folders below a
 * temporary one. Its outcome carries a refusal, unset on success, and a change text, empty when
 * there is nothing to report. Missing folders are created with mode 0700, an existing folder of
 * the user is tightened and the change described, and a regular file or another user's folder is
 * refused. The modes are read back from disk, so the tests don't rely on the outcome alone.
 */
#include "core/files/PrivateFolder.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace tovo::test {
namespace {

// The mask drops the file type bits that st_mode also holds and keeps the permissions with the
// setuid, setgid and sticky bits, so 01777 can be told from 0777.
mode_t modeOf(const std::filesystem::path& folder) {
    struct stat info {};
    EXPECT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    return info.st_mode & 07777;
}

TEST(PrivateFolder, CreatesMissingFoldersPrivate) {
    TemporaryFolder folder;
    const auto tovo = folder / "data" / "deeper" / "Tovo";
    const auto outcome = PrivateFolder::prepare(tovo);
    EXPECT_EQ(outcome.refusal, std::nullopt);
    EXPECT_EQ(outcome.change, "");
    EXPECT_EQ(modeOf(tovo), 0700u);
    // Parents created on the way are private too, not just the last folder. Creating them is not
    // reported as a change.
    EXPECT_EQ(modeOf(folder / "data"), 0700u);
}

TEST(PrivateFolder, TightensAFolderOfOursThatOthersCanReach) {
    TemporaryFolder folder;
    const auto tovo = folder / "Tovo";
    // Open to everyone, to the group, to others for passing through, and open with the sticky bit.
    // A single bit for group or others is enough to be tightened.
    for (const mode_t mode : {0777U, 0750U, 0701U, 01777U}) {
        // The mode is set in a separate step because the umask would cut the one given at
        // creation.
        std::filesystem::create_directory(tovo);
        ::chmod(tovo.c_str(), mode);
        const auto outcome = PrivateFolder::prepare(tovo);
        EXPECT_EQ(outcome.refusal, std::nullopt);
        char was[8];
        // Pads to four octal digits, so 0750 is written "0750" and 01777 "1777". With the closing
        // null that takes five of the eight bytes.
        std::snprintf(was, sizeof was, "%04o", static_cast<unsigned>(mode));
        EXPECT_EQ(outcome.change,
                  "made " + tovo.string() + " private (mode 0700, was " + was + ")");
        EXPECT_EQ(modeOf(tovo), 0700u);
        // The next round creates the folder again and needs the name to be free.
        std::filesystem::remove(tovo);
    }
    // Already private: nothing to say.
    std::filesystem::create_directory(tovo);
    ::chmod(tovo.c_str(), 0700);
    EXPECT_EQ(PrivateFolder::prepare(tovo).change, "");
}

TEST(PrivateFolder, RefusesWhatIsNotAFolderOfTheUser) {
    TemporaryFolder folder;
    std::ofstream(folder / "file") << "x";
    EXPECT_EQ(PrivateFolder::prepare(folder / "file").refusal,
              (folder / "file").string() + ": Not a directory");

    // Skipping returns from the test, so the check that needs no root comes before this line.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const auto theirs = folder / "theirs";
    std::filesystem::create_directory(theirs);
    ::chmod(theirs.c_str(), 0777);
    // An assertion, because with the owner unchanged prepare() would see a folder of the user and
    // the checks below would mean nothing.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrivateFolder::prepare(theirs).refusal,
              theirs.string() +
                  ": owned by another user (uid 65534), so others could replace the files in it; "
                  "not used");
    // Left exactly as found.
    EXPECT_EQ(modeOf(theirs), 0777u);
}

}  // namespace
}  // namespace tovo::test
