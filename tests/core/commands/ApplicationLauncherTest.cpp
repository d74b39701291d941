/*
 * Checks that a program started detached outlives the call, belongs to no one in this process and
 * holds none of its standard streams. A script reports its own pid through a file, and the test
 * then inspects that pid under /proc, so it needs Linux. The waitpid checks assume the test
 * process has no other children.
 */
#include "core/commands/ApplicationLauncher.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

// The fields of /proc/<pid>/stat after the command name: state, parent, group, session.
struct ProcessState {
    char state = '?';
    pid_t parent = 0;
    pid_t session = 0;
};

std::optional<ProcessState> processState(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may itself contain spaces or parentheses, so the
    // search is for the last one: in "12 (a) b) S 1 12 12" the fields start at S. A process that
    // is gone leaves the text empty and gives nullopt.
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 1));
    ProcessState result;
    // Read only to step over the group, which stands between the parent and the session.
    pid_t group = 0;
    fields >> result.state >> result.parent >> group >> result.session;
    return fields ? std::optional(result) : std::nullopt;
}

std::string linkTarget(const std::string& path) {
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

TEST(StartDetached, StartsAProgramInItsOwnSessionWithoutWaitingForIt) {
    const test::TemporaryFolder temporary{test::TemporaryFolder::Holds::programs};
    const std::filesystem::path& folder = temporary.path();
    const auto script = folder / "application";
    const auto pidFile = folder / "application.pid";
    {
        // Reports its pid, then keeps running until the test ends it.
        std::ofstream file(script);
        // Moving the finished file into place means the polling loop cannot read a half-written
        // pid. exec keeps the shell's pid, so the reported number stays valid for sleep.
        file << "#!/bin/sh\necho $$ > \"$0.pid.tmp\" && mv \"$0.pid.tmp\" \"$0.pid\"\n"
                "exec sleep 60\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    ASSERT_TRUE(startDetached(script.string()));
    pid_t application = 0;
    // Waits at most 100 times 50 ms, about five seconds. Until the file exists the read fails and
    // leaves the pid at 0.
    for (int attempt = 0; attempt < 100 && application == 0; ++attempt) {
        std::ifstream(pidFile) >> application;
        if (application == 0) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(application, 0) << "the program did not start";

    // Nothing is left for this process to reap: the middle process was reaped, and the
    // program is someone else's child.
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    const auto state = processState(application);
    ASSERT_TRUE(state);
    EXPECT_NE(state->state, 'Z');
    EXPECT_NE(state->parent, getpid());
    // A session's id is the pid of the process that created it, so equality shows that the program
    // leads its own session.
    EXPECT_EQ(state->session, application);
    for (const int descriptor : {0, 1, 2}) {
        EXPECT_EQ(linkTarget("/proc/" + std::to_string(application) + "/fd/" +
                             std::to_string(descriptor)),
                  "/dev/null")
            << descriptor;
    }

    // The program is detached and would otherwise run on for up to a minute after the test.
    kill(application, SIGTERM);
}

TEST(StartDetached, ReportsAProgramThatCannotStart) {
    EXPECT_FALSE(startDetached("/nonexistent/tovo"));
    int status = 0;
    // A failed start must not leave a child to reap either.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace tovo
