// The data folder and the store as an unlucky or hostile machine leaves them: a FIFO or a folder
// in the store's place, temporary files left by crashes, a folder others can reach or own.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "HeadlessApplicationFixture.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

// Prepares the data folder before the application starts, lists it afterwards, and can run the
// program to its own end for the case where it refuses to start. The folder is derived from
// storePath, so the two cannot name different places.
class StoreFolder : public HeadlessApplication {
protected:
    std::filesystem::path dataFolder() const { return storePath.parent_path(); }

    // The mode is set by a separate chmod because create_directories is subject to the umask: with
    // 022, a wished 0777 would come out as 0755. A folder that already exists gets the mode too.
    void makeDataFolder(mode_t mode) const {
        std::filesystem::create_directories(dataFolder());
        ::chmod(dataFolder().c_str(), mode);
    }

    // Sorted because directory_iterator gives no fixed order. Names with a leading dot are
    // included, which the test of the temporary files depends on.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dataFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The application run until it exits by itself within the limit: its exit status, or -1
    // when it was still running (it is then killed), and what it wrote on stderr.
    std::pair<int, std::string> runToExit(std::chrono::milliseconds limit) const {
        // These strings own the bytes that pointers refers to. The vector must be complete before
        // the first data() is taken, since a later push_back could move the strings, and must live
        // until posix_spawn has returned.
        std::vector<std::string> variables;
        for (const auto& [name, value] : environment)
            variables.push_back(name + "=" + value);
        std::vector<char*> pointers;
        for (auto& variable : variables)
            pointers.push_back(variable.data());
        // A null pointer is what ends the environment for posix_spawn, as it ends the arguments
        // below.
        pointers.push_back(nullptr);
        const std::string program = testing::tovoExecutable();
        const auto errors = folder / "stderr";
        // Headless by request: the refusal is then the only line on standard error.
        std::string headless = "--headless";
        std::vector<char*> arguments{const_cast<char*>(program.c_str()), headless.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // A file instead of a pipe: a child that writes a lot cannot block on a full pipe while
        // this side only polls for its end.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr,
                                        arguments.data(), pointers.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error number, and on failure there is no child to wait for.
        if (spawned != 0) return {-1, "not started"};
        int status = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // waitpid with WNOHANG gives 0 while the child runs, its pid once it has ended and -1 on
        // an error, so either of the last two ends the loop.
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        if (ended == 0) {
            // The second waitpid blocks until the killed child is reaped, so no zombie stays
            // behind. ended is still 0, which makes the result -1.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        std::ifstream stream(errors);
        std::string text((std::istreambuf_iterator<char>(stream)), {});
        // A child ended by a signal gives -1 as well, since only a normal exit has an exit status.
        return {ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }
};

// The type is checked before opening, because opening a FIFO for reading blocks until somebody
// opens it for writing.
std::string textOf(const std::filesystem::path& file) {
    if (!std::filesystem::is_regular_file(file)) return "<no regular file>";
    std::ifstream stream(file);
    return {(std::istreambuf_iterator<char>(stream)), {}};
}

TEST_F(StoreFolder, AStoreThatIsNoRegularFileIsKeptAsideAndTheApplicationGoesOn) {
    const struct {
        const char* what;
        bool fifo;
        bool earlierCopy;  // a history.json.unreadable is already there
    } cases[] = {
        {"a folder", false, false},
        {"a FIFO", true, false},
        {"a FIFO beside an earlier copy", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, and a copy kept by the case before would change which name
        // is free.
        std::filesystem::remove_all(dataFolder());
        makeDataFolder(0700);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(storePath.c_str(), 0600), 0);
        } else {
            std::filesystem::create_directory(storePath);
            // Found again under the new name, this file shows that the folder was moved with its
            // content.
            std::ofstream(storePath / "inside") << "kept";
        }
        auto keptAs = storePath;
        keptAs += ".unreadable";
        if (c.earlierCopy) {
            std::ofstream(keptAs) << "earlier";
            // The plain name is taken in this case, so the FIFO is expected at
            // history.json.unreadable-2.
            keptAs += "-2";
        }

        start();
        EXPECT_FALSE(status().on);
        EXPECT_EQ(terminate(), 0);

        // Saved in its place, and what was there kept whole under the first free name.
        EXPECT_NE(textOf(storePath).find("\"history\""), std::string::npos);
        struct stat kept {};
        // lstat tells the type without opening the file, so a FIFO cannot block the test.
        ASSERT_EQ(::lstat(keptAs.c_str(), &kept), 0) << keptAs;
        if (c.fifo) {
            EXPECT_TRUE(S_ISFIFO(kept.st_mode));
        } else {
            EXPECT_EQ(textOf(keptAs / "inside"), "kept");
        }
        if (c.earlierCopy) {
            EXPECT_EQ(textOf(storePath.string() + ".unreadable"), "earlier");
        }
    }
}

TEST_F(StoreFolder, TemporaryFilesLeftByCrashesAreRemovedAtStartAndNothingElse) {
    makeDataFolder(0700);
    const auto dataFile = [&](const std::string& name) { return dataFolder() / name; };
    for (const char* name : {".history.json.AbC123", ".history.json.z0Z9y8"})
        std::ofstream(dataFile(name)) << "{\"hist";
    // Each name misses the pattern in one respect: five characters at the end, seven, a dash among
    // six, no leading dot, another base name.
    const std::vector<std::string> kept = {
        ".history.json.AbC12", ".history.json.AbC1234", ".history.json.AbC-23",
        "history.json.AbC123", ".other.json.AbC123",
    };
    for (const auto& name : kept)
        std::ofstream(dataFile(name)) << "not ours to remove";
    // A folder of that name is no file a write left.
    std::filesystem::create_directory(dataFile(".history.json.Dir123"));
    // Only root can give a file away, so the case of a fitting name with another owner is left out
    // for other users.
    bool otherUser = ::geteuid() == 0;
    if (otherUser) {
        std::ofstream(dataFile(".history.json.Their1")) << "someone else's";
        ::chown(dataFile(".history.json.Their1").c_str(), 65534, 65534);
    }

    start();
    status();
    auto expected = kept;
    expected.push_back(".history.json.Dir123");
    if (otherUser) expected.push_back(".history.json.Their1");
    // The folder is listed while the application runs, so its socket is there.
    expected.push_back("control.sock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(terminate(), 0);
}

// The test's own user owns the folder, so it is tightened from 0777 to 0700 and used, where a
// folder of another owner is refused.
TEST_F(StoreFolder, AFolderOfOursOpenToOthersIsMadePrivate) {
    makeDataFolder(0777);
    start();
    struct stat info {};
    ASSERT_EQ(::stat(dataFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(terminate(), 0);
}

TEST_F(StoreFolder, AFolderOfAnotherUserIsRefusedAndNothingIsMadeInIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    makeDataFolder(0777);
    ASSERT_EQ(::chown(dataFolder().c_str(), 65534, 65534), 0);

    const auto [exitStatus, errors] = runToExit(5s);
    EXPECT_EQ(exitStatus, 1) << "the application did not refuse the folder";
    EXPECT_EQ(errors, "tovo: data folder refused: " + dataFolder().string() +
                          ": owned by another user (uid 65534), so others could replace the "
                          "files in it; not used\n");
    // Root could have written here whatever the owner, so the empty folder and the unchanged mode
    // show that the refusal came before any change.
    EXPECT_TRUE(entries().empty());
    struct stat info {};
    ASSERT_EQ(::stat(dataFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u);
}

}  // namespace
}  // namespace tovo
