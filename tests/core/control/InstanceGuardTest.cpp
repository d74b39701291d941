// The running Tovo keeps its socket and lock where clients look for them, on the fake folder
// watch and the virtual loop, with a real socket and real files.
#include "core/control/InstanceGuard.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/control/ControlClient.h"
#include "core/files/PrivateFolder.h"
#include "support/FakeFolderWatcher.h"
#include "support/FakePorts.h"
#include "support/TemporaryFolder.h"
#include "support/VirtualLoop.h"

namespace tovo {
namespace {

namespace fs = std::filesystem;
using Change = FolderWatcher::Change;

// What another process sees of the lock: a process's own lock never conflicts with itself,
// and closing any descriptor of the file would drop it, so only a child can look.
std::optional<int32_t> holderSeenByAnother(const std::string& path) {
    int pipe[2];
    if (::pipe(pipe) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        const int32_t pid = InstanceLock::holder(path).value_or(0);
        (void)!::write(pipe[1], &pid, sizeof pid);
        ::_exit(0);
    }
    ::close(pipe[1]);
    int32_t pid = 0;
    const bool read = ::read(pipe[0], &pid, sizeof pid) == sizeof pid;
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    if (!read || pid == 0) return std::nullopt;
    return pid;
}

class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the application makes it before anything else.
        ASSERT_FALSE(PrivateFolder::prepare(dataFolder()).refusal);
        auto lock = InstanceLock::acquire(InstanceLock::pathBeside(socketPath()));
        ASSERT_TRUE(std::holds_alternative<InstanceLock>(lock));
        server.start();
        guard.emplace(std::get<InstanceLock>(std::move(lock)), server, watcher, log,
                      [this](int32_t pid) { supplantedBy = pid; });
        ASSERT_TRUE(guard->start());
    }

    fs::path dataFolder() const { return folder / "data" / "Tovo"; }
    std::string socketPath() const { return (dataFolder() / "control.sock").string(); }
    std::string lockPath() const { return InstanceLock::pathBeside(socketPath()); }

    // Answered by this server, through whatever is at the path now.
    bool reachable() {
        bool answered = false;
        std::thread client([&] {
            const auto reply =
                ControlClient{socketPath()}.send(ControlRequest::status(), Seconds{2});
            answered = std::holds_alternative<ControlResponse>(reply);
        });
        for (int pass = 0; pass < 200 && !answered; ++pass) {
            loop.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        client.join();
        return answered;
    }

    test::TemporaryFolder folder;
    test::VirtualLoop loop{dateFromSecondsSince1970(1700000000), "UTC"};
    test::FakeFolderWatcher watcher{loop};
    test::FakeSystemLog log;
    ControlServer server{socketPath(), loop,
                         [](const ControlRequest&) { return ControlResponse{ControlStatus{}}; }};
    std::optional<int32_t> supplantedBy;
    std::optional<InstanceGuard> guard;
};

TEST_F(InstanceGuardTest, ServesAndLocksAgainWhatWasRemovedOrReplaced) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        Change reported;
    };
    const Case cases[] = {
        {"socket removed", [this] { fs::remove(socketPath()); }, Change::entries},
        {"socket replaced by a file",
         [this] {
             fs::remove(socketPath());
             std::ofstream(socketPath()) << "not a socket";
         },
         Change::entries},
        {"lock file removed", [this] { fs::remove(lockPath()); }, Change::entries},
        {"data folder removed", [this] { fs::remove_all(dataFolder()); }, Change::folderGone},
        {"data folder moved away", [this] { fs::rename(dataFolder(), folder / "data" / "Old"); },
         Change::folderGone},
    };
    for (const auto& [name, damage, reported] : cases) {
        damage();
        watcher.report(dataFolder(), reported);
        EXPECT_TRUE(reachable()) << name;
        EXPECT_EQ(fs::status(socketPath()).type(), fs::file_type::socket) << name;
        EXPECT_EQ(fs::status(socketPath()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
        EXPECT_EQ(holderSeenByAnother(lockPath()), ::getpid()) << name;
        // Watched again after the folder came back.
        EXPECT_EQ(watcher.watchCount(), 1) << name;
    }
    EXPECT_FALSE(supplantedBy);
}

TEST_F(InstanceGuardTest, ArmsNoTimerAndLeavesAnIntactFolderAlone) {
    // An idle Tovo is woken by changes only, never by a timer of its own.
    EXPECT_TRUE(loop.pending().empty());
    const auto socketBefore = fs::status(socketPath());
    // Its own store being saved beside the socket.
    std::ofstream(dataFolder() / "history.json") << "{}";
    watcher.report(dataFolder(), Change::entries);
    EXPECT_TRUE(loop.pending().empty());
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_TRUE(reachable());
}

TEST_F(InstanceGuardTest, GivesWayToATovoThatTookTheLockMeanwhile) {
    fs::remove_all(dataFolder());
    fs::remove(lockPath());
    // Another Tovo starts in the gap and takes a lock of its own, with its socket.
    int ready[2];
    int stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(stop[1]);  // or its read below would never see the end
        fs::create_directories(dataFolder());
        auto lock = InstanceLock::acquire(lockPath());
        std::ofstream(socketPath()) << "the other's";
        char byte = std::holds_alternative<InstanceLock>(lock) ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(stop[0], &byte, 1);
        ::_exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 1);

    watcher.report(dataFolder(), Change::folderGone);
    EXPECT_EQ(supplantedBy, other);
    server.stop();
    // The other's socket file stays.
    std::ifstream file(socketPath());
    std::string text;
    std::getline(file, text);
    EXPECT_EQ(text, "the other's");

    ::close(stop[1]);
    ::waitpid(other, nullptr, 0);
}

}  // namespace
}  // namespace tovo
