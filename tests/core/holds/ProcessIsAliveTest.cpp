#include "core/holds/ProcessIsAlive.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tovo {
namespace {

// Waits for `pid` and returns its wait status.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(ProcessIsAlive, PidsBelowTwoAreNeverAlive) {
    for (std::int32_t pid : {1, 0, -1, -2, INT32_MIN})
        EXPECT_FALSE(processIsAlive(pid)) << pid;
}

TEST(ProcessIsAlive, OwnAndParentProcessAreAlive) {
    EXPECT_TRUE(processIsAlive(::getpid()));
    if (::getppid() >= 2) {
        EXPECT_TRUE(processIsAlive(::getppid()));
    }
}

TEST(ProcessIsAlive, PidsBeyondTheSystemsRangeAreNotAlive) {
    EXPECT_FALSE(processIsAlive(INT32_MAX));
}

TEST(ProcessIsAlive, ChildIsAliveUntilReaped) {
    int pipeFDs[2];
    ASSERT_EQ(::pipe(pipeFDs), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Wait until the parent closes its end, then leave.
        ::close(pipeFDs[1]);
        char byte = 0;
        while (::read(pipeFDs[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(pipeFDs[0]);
    EXPECT_TRUE(processIsAlive(child));

    ::close(pipeFDs[1]);
    const int status = reap(child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(processIsAlive(child));
}

TEST(ProcessIsAlive, KilledChildReadsDeadOnceReaped) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            ::pause();
    }
    EXPECT_TRUE(processIsAlive(child));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    const int status = reap(child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(processIsAlive(child));
}

// Signal 0 reaches a child that has exited but is not yet reaped, so it still counts as alive;
// the process-exit watch of the model (pidfd) reports its end all the same.
TEST(ProcessIsAlive, ZombieCountsAsAliveUntilReaped) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(processIsAlive(child));
    reap(child);
    EXPECT_FALSE(processIsAlive(child));
}

// A process of another user answers signal 0 with EPERM, and counts as alive. As root, a child
// becomes "nobody" and asks about its root-owned parent; otherwise the test looks for a process
// of another user.
TEST(ProcessIsAlive, ProcessOfAnotherUserIsAlive) {
    if (::geteuid() == 0) {
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const uid_t nobody = 65534;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
            // The premise: signal 0 to the parent is refused with EPERM.
            if (::kill(parent, 0) == 0 || errno != EPERM) ::_exit(3);
            if (!processIsAlive(parent)) ::_exit(4);
            // A process that is gone still reads dead for this user.
            if (processIsAlive(INT32_MAX)) ::_exit(5);
            ::_exit(0);
        }
        const int status = reap(child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "2: no setuid, 3: no EPERM, 4: read dead, 5: ghost alive";
        return;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::stol(name);
        struct stat info {};
        if (pid < 2 || ::stat(entry.path().c_str(), &info) != 0 || info.st_uid == ::geteuid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != EPERM) continue;
        EXPECT_TRUE(processIsAlive(static_cast<std::int32_t>(pid))) << pid;
        return;
    }
    GTEST_SKIP() << "no process of another user to ask about";
}

}  // namespace
}  // namespace tovo
