#include "platform/linux/SystemdInhibitLauncher.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LoopTesting.h"
#include "platform/linux/PidfdProcessWatcher.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

// Stands in for systemd-inhibit: records its arguments and pid, then runs the command it was
// given, as the real one does once it holds its block. bash, unlike dash, keeps the signal
// mask it inherits, as the real program does, so a blocked SIGTERM would show.
constexpr const char* standIn = R"(#!/bin/bash
here=$(dirname "$0")
echo $$ > "$here/pid"
printf '%s\n' "$@" > "$here/arguments.partial" && mv "$here/arguments.partial" "$here/arguments"
while [ $# -gt 0 ]; do case "$1" in --*) shift ;; *) break ;; esac; done
exec "$@"
)";

class SystemdInhibitLauncherTest : public testing::Test {
protected:
    SystemdInhibitLauncherTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    ~SystemdInhibitLauncherTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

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

    std::filesystem::path folder;
};

std::vector<std::string> expectedArguments(pid_t applicationPid) {
    return {"--what=idle:sleep",
            "--who=Tovo",
            "--why=Tovo is keeping this computer awake",
            "--mode=block",
            "tail",
            "--pid=" + std::to_string(applicationPid),
            "-f",
            "/dev/null"};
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
    auto result = launcher.launch(::getpid());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(result));
    EXPECT_EQ(recordedArguments(), expectedArguments(::getpid()));
    const pid_t child = recordedPid();
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), 0);

    std::get<std::unique_ptr<KeepAwakeProcess>>(result)->terminate();
    // Gone and reaped by the launcher on the loop: a zombie would still answer signal 0.
    runUntilGone(loop, child);
    std::get<std::unique_ptr<KeepAwakeProcess>>(result)->terminate();  // harmless afterwards
}

TEST_F(SystemdInhibitLauncherTest, TheWaiterEndsWithTheApplication) {
    installProgram(standIn);
    EpollMainLoop loop;
    PidfdProcessWatcher processes(loop);
    // Plays the application, whose end the waiter watches.
    const pid_t application = ::fork();
    if (application == 0) {
        std::this_thread::sleep_for(100ms);
        ::_exit(0);
    }
    auto reapApplication =
        processes.watchExit(application, [&] { ::waitpid(application, nullptr, 0); });

    SystemdInhibitLauncher launcher(loop, searchPath());
    auto result = launcher.launch(application);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(result));
    ASSERT_EQ(recordedArguments(), expectedArguments(application));
    runUntilGone(loop, recordedPid());
}

TEST_F(SystemdInhibitLauncherTest, TheChildEndsWithItsParent) {
    installProgram(standIn);
    // Orphans come to this process, so it can see how the child ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t testProcess = ::getpid();
    const std::string path = searchPath();
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        EpollMainLoop loop;
        SystemdInhibitLauncher launcher(loop, path);
        // The waiter watches this long-lived test process, so only the death signal can end
        // the child when its parent is killed.
        auto result = launcher.launch(testProcess);
        if (!std::holds_alternative<std::unique_ptr<KeepAwakeProcess>>(result)) ::_exit(1);
        for (;;)
            ::pause();
    }
    ASSERT_EQ(recordedArguments(), expectedArguments(testProcess));
    const pid_t child = recordedPid();
    ASSERT_EQ(::kill(parent, SIGKILL), 0);
    ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);

    int status = 0;
    pid_t reaped = 0;
    for (int attempt = 0; attempt < 500 && reaped == 0; ++attempt) {
        reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(reaped, child) << "the child outlived its parent";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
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
        const auto result = launcher.launch(::getpid());
        ASSERT_TRUE(std::holds_alternative<LaunchFailure>(result)) << description;
        EXPECT_EQ(std::get<LaunchFailure>(result), LaunchFailure{description});
    }
    // The child that failed to exec has been reaped already: not even a zombie is left.
    EXPECT_EQ(childrenOfThisThread(), childrenBefore);
}

}  // namespace
}  // namespace tovo
