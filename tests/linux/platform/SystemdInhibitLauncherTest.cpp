#include "platform/linux/SystemdInhibitLauncher.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LoopTesting.h"
#include "platform/linux/PidfdProcessWatcher.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

// Stands in for systemd-inhibit: records its arguments and pid, then runs the command it was
// given, as the real one does once it holds its block. bash, unlike dash, keeps the signal
// mask it inherits, as the real program does, so a blocked SIGTERM would show.
std::string standInRunning(const std::string& command) {
    return R"(#!/bin/bash
here=$(dirname "$0")
echo $$ > "$here/pid"
printf '%s\n' "$@" > "$here/arguments.partial" && mv "$here/arguments.partial" "$here/arguments"
while [ $# -gt 0 ]; do case "$1" in --*) shift ;; *) break ;; esac; done
)" + command +
           "\n";
}
const std::string standIn = standInRunning(R"(exec "$@")");

class SystemdInhibitLauncherTest : public testing::Test {
protected:
    void installProgram(const std::string& content) {
        const auto path = folder / "systemd-inhibit";
        std::ofstream(path) << content;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // The stand-in first, then the system's folders for tail.
    std::string searchPath() const { return folder.string() + ":" + std::getenv("PATH"); }

    // The stand-in's recorded arguments, once it has run.
    std::vector<std::string> recordedArguments() const {
        const auto path = folder / "arguments";
        for (int attempt = 0; attempt < 500 && !std::filesystem::exists(path); ++attempt) {
            std::this_thread::sleep_for(10ms);
        }
        std::vector<std::string> lines;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    pid_t recordedPid() const {
        pid_t pid = -1;
        std::ifstream(folder / "pid") >> pid;
        return pid;
    }

    const test::TemporaryFolder temporary{test::TemporaryFolder::Holds::programs};
    const std::filesystem::path folder = temporary.path();
};

const std::vector<std::string> expectedArguments = {"--what=idle:sleep", "--who=Tovo",
                                                    "--why=Tovo is keeping this computer awake",
                                                    "--mode=block", "cat"};

// A child that this test terminates or outlives must not be reported as ended by itself.
const KeepAwakeLauncher::Ended neverEnded = [](const std::string& reason) {
    ADD_FAILURE() << "reported as ended by itself: " << reason;
};

// Waits for pid, which must be a child of this process, and gives its wait status.
std::optional<int> reapWithin(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// Children of the calling thread, zombies included.
std::set<pid_t> childrenOfThisThread() {
    std::ifstream file("/proc/self/task/" + std::to_string(::gettid()) + "/children");
    std::set<pid_t> children;
    for (pid_t pid = 0; file >> pid;)
        children.insert(pid);
    return children;
}

// Runs the loop until pid has ended and been reaped by whoever is its parent.
void runUntilGone(EpollMainLoop& loop, pid_t pid) {
    auto poll = loop.repeating(Seconds{0.01}, Seconds{0}, [&] {
        if (::kill(pid, 0) != 0 && errno == ESRCH) loop.quit();
    });
    runBounded(loop);
}

TEST_F(SystemdInhibitLauncherTest, RunsTheBlockWithAWaiterAndTerminateEndsIt) {
    installProgram(standIn);
    EpollMainLoop loop;
    SystemdInhibitLauncher launcher(loop, searchPath());
    auto result = launcher.launch(::getpid(), neverEnded);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(result));
    EXPECT_EQ(recordedArguments(), expectedArguments);
    const pid_t child = recordedPid();
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), 0);

    std::get<std::unique_ptr<KeepAwakeProcess>>(result)->terminate();
    // Gone and reaped by the launcher on the loop: a zombie would still answer signal 0.
    runUntilGone(loop, child);
    std::get<std::unique_ptr<KeepAwakeProcess>>(result)->terminate();  // harmless afterwards
}

// The waiter ends when the application does, however it ends, with no death signal needed
// and nothing polled: its input is a pipe whose other end only the application holds.
TEST_F(SystemdInhibitLauncherTest, TheWaiterEndsWithTheApplicationEvenDeafToSignals) {
    // Ignored signals stay ignored across exec, so neither the death signal nor SIGTERM can
    // end this waiter.
    installProgram(standInRunning(R"(trap '' TERM INT HUP; exec "$@")"));
    // Orphans come to this process, so it can see how the child ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string path = searchPath();
    const pid_t application = ::fork();
    ASSERT_GE(application, 0);
    if (application == 0) {
        EpollMainLoop loop;
        SystemdInhibitLauncher launcher(loop, path);
        auto result = launcher.launch(::getpid(), {});
        if (!std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(result)) ::_exit(1);
        for (;;)
            ::pause();
    }
    ASSERT_EQ(recordedArguments(), expectedArguments);
    const pid_t child = recordedPid();
    std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(reapWithin(child, 0ms)) << "the waiter ended while the application ran";
    ASSERT_EQ(::kill(application, SIGKILL), 0);
    ASSERT_EQ(::waitpid(application, nullptr, 0), application);

    const auto status = reapWithin(child, 5000ms);
    ASSERT_TRUE(status) << "the waiter outlived the application";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(SystemdInhibitLauncherTest, TheChildEndsWithItsParent) {
    // A waiter that ignores its input, so only the death signal can end the child.
    installProgram(standInRunning("exec sleep infinity"));
    // Orphans come to this process, so it can see how the child ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t testProcess = ::getpid();
    const std::string path = searchPath();
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        EpollMainLoop loop;
        SystemdInhibitLauncher launcher(loop, path);
        auto result = launcher.launch(testProcess, {});
        if (!std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(result)) ::_exit(1);
        for (;;)
            ::pause();
    }
    ASSERT_EQ(recordedArguments(), expectedArguments);
    const pid_t child = recordedPid();
    ASSERT_EQ(::kill(parent, SIGKILL), 0);
    ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);

    const auto status = reapWithin(child, 5000ms);
    ASSERT_TRUE(status) << "the child outlived its parent";
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

TEST_F(SystemdInhibitLauncherTest, AProgramThatCannotRunIsALaunchFailure) {
    struct Case {
        std::optional<std::string> program;
        std::string description;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "systemd-inhibit: No such file or directory"},
        {"\x7f"
         "ELF but not really",
         "systemd-inhibit: Exec format error"},
    };
    EpollMainLoop loop;
    const auto childrenBefore = childrenOfThisThread();
    for (const auto& [program, description] : cases) {
        if (program) installProgram(*program);
        SystemdInhibitLauncher launcher(loop, folder.string());
        const auto result = launcher.launch(::getpid(), neverEnded);
        ASSERT_TRUE(std::holds_alternative<LaunchFailure>(result)) << description;
        EXPECT_EQ(std::get<LaunchFailure>(result), LaunchFailure{description});
    }
    // The child that failed to exec has been reaped already: not even a zombie is left.
    EXPECT_EQ(childrenOfThisThread(), childrenBefore);
}

// What the child last said on its error stream, which goes nowhere else, or else how it ended.
TEST_F(SystemdInhibitLauncherTest, AChildThatEndsByItselfIsReportedWithWhy) {
    struct Case {
        std::string script;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"echo 'Failed to connect to bus: No such file or directory' >&2; exit 1",
         "systemd-inhibit: Failed to connect to bus: No such file or directory"},
        {R"(printf 'first\nlast one\r\n\n' >&2; exit 1)", "systemd-inhibit: last one"},
        {R"(printf 'cut\tshort \377' >&2; exit 1)", "systemd-inhibit: cut short \uFFFD"},
        {"exit 3", "systemd-inhibit exited with status 3"},
        {"kill -KILL $$", "systemd-inhibit was killed by signal 9 (Killed)"},
    };
    EpollMainLoop loop;
    for (const auto& [script, reason] : cases) {
        installProgram("#!/bin/bash\n" + script + "\n");
        SystemdInhibitLauncher launcher(loop, folder.string());
        std::vector<std::string> reasons;
        auto result = launcher.launch(::getpid(), [&](const std::string& why) {
            reasons.push_back(why);
            loop.quit();
        });
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(result)) << script;
        runBounded(loop);
        EXPECT_EQ(reasons, std::vector<std::string>{reason}) << script;
    }
}

}  // namespace
}  // namespace tovo
