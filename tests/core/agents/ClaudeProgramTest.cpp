/*
 * Runs small shell scripts in the place of the claude program and checks what runClaude passes to
 * them and what it makes of their end. A run that succeeds returns, one that fails or passes its
 * deadline throws ConfigEditError with a reason taken from the error output, and a program that
 * cannot be started throws std::system_error. The scripts also leave children behind or write far
 * too much, since neither may keep a run from ending.
 */
#include "core/agents/ClaudeProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "StandInClaude.h"
#include "core/agents/ConfigEditError.h"

namespace tovo {
namespace {

TEST(ClaudeProgram, RunsWithTheSnapshotsPathAndConfigFolder) {
    testing::TemporaryHome home;
    const testing::StandInClaude claude(home);
    auto environment = home.environment();
    environment.variables["CLAUDE_CONFIG_DIR"] = "/cfg/claude";
    // The child gets this list joined with colons and followed by /usr/bin and /bin, as the
    // expected line below shows.
    environment.searchPath = {home.path() / "bin", "/opt/x"};

    runClaude(environment, claude.program(),
              {"mcp", "add", "--scope", "user", "tovo", "--", "/a b/tovo", "__mcp"});

    // Each argument is followed by "|", so "/a b/tovo" between two bars proves that the space did
    // not split it.
    EXPECT_EQ(claude.lines(),
              std::vector<std::string>{
                  "mcp|add|--scope|user|tovo|--|/a b/tovo|__mcp| config=/cfg/claude path=" +
                  (home.path() / "bin").string() + ":/opt/x:/usr/bin:/bin"});
}

TEST(ClaudeProgram, FailureCarriesTheTrimmedErrorOutput) {
    testing::TemporaryHome home;
    const testing::StandInClaude claude(home);
    struct Case {
        std::string message;
        std::string reason;
    };
    // Blank lines and spaces around the message are cut, an empty message leaves the bare prefix,
    // and the byte 0xFF, which is never valid in UTF-8, becomes the replacement character U+FFFD.
    const std::vector<Case> cases = {
        {"\n\n  MCP server tovo already exists\n\n",
         "claude mcp add failed: MCP server tovo already exists"},
        {"", "claude mcp add failed: "},
        {"bad \xff byte", "claude mcp add failed: bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [message, reason] : cases) {
        claude.failVerb("add", message);
        try {
            runClaude(home.environment(), claude.program(), {"mcp", "add", "tovo"});
            ADD_FAILURE() << "a failing run succeeded";
        } catch (const ConfigEditError& error) {
            EXPECT_EQ(error.reason, reason);
        }
    }
}

// Whether the process is gone, waiting a while for the system to reap what was orphaned.
bool endsSoon(pid_t pid) {
    for (int tries = 0; tries < 200; ++tries) {
        // Signal 0 delivers nothing and only asks whether the process exists. An ended process
        // that has not been reaped still exists, hence the polling: 200 tries of 50 ms, about 10
        // seconds.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

pid_t pidIn(const std::filesystem::path& file) {
    const auto text = testing::contents(file);
    return text ? static_cast<pid_t>(std::stol(*text)) : 0;
}

// Whatever the program does, the run ends: the program's own end is enough, a program past the
// deadline goes with everything it started, and the reason holds at most the last lines.
TEST(ClaudeProgram, EveryRunEnds) {
    testing::TemporaryHome home;
    const auto pids = home.path() / "pids";
    struct Case {
        const char* name;
        std::string script;
        std::optional<std::string> reason;  // nothing: the run succeeds
        bool childOutlivesTheRun;
    };
    // The background sleep inherits the script's error output, so that pipe stays open after the
    // script has ended. A run that waited for its end of file would last 300 seconds.
    const std::string writesChildPid = "sleep 300 & echo $! > " + pids.string() + "\n";
    const std::vector<Case> cases = {
        {"hangs with a child", writesChildPid + "echo starting >&2\nwait\n",
         "claude mcp add failed: no answer within 1.5 seconds: starting", false},
        {"leaves a child holding its error output", writesChildPid + "echo added >&2\nexit 0\n",
         std::nullopt, true},
        {"fails leaving a child", writesChildPid + "echo 'no config' >&2\nexit 4\n",
         "claude mcp add failed: no config", true},
        {"writes 10 MB of lines",
         "yes 'filler line' | head -c 10000000 >&2\nprintf 'line %s\\n' 1 2 3 4 5 6 7 >&2\n"
         "exit 1\n",
         "claude mcp add failed: line 3\nline 4\nline 5\nline 6\nline 7", false},
    };
    for (const auto& [name, script, reason, childOutlivesTheRun] : cases) {
        // The last script writes no pid; without this it would be judged by the child of the row
        // before.
        std::filesystem::remove(pids);
        const auto program = home.write("bin/claude", "#!/bin/sh\n" + script, 0755);
        std::optional<std::string> failure;
        try {
            runClaude(home.environment(), program, {"mcp", "add"}, std::chrono::milliseconds(1500));
        } catch (const ConfigEditError& error) {
            failure = error.reason;
        }
        EXPECT_EQ(failure, reason) << name;
        // A pid of 0 means that no child was recorded. It must not reach kill, where 0 addresses
        // the test's own process group.
        if (const auto child = pidIn(pids)) {
            if (childOutlivesTheRun)
                EXPECT_EQ(::kill(child, 0), 0) << name;
            else
                EXPECT_TRUE(endsSoon(child)) << name;
            ::kill(child, SIGKILL);
        }
    }
}

TEST(ClaudeProgram, TheReasonIsBoundedForOneLongLine) {
    testing::TemporaryHome home;
    const auto program = home.write(
        "bin/claude", "#!/bin/sh\nhead -c 10000000 /dev/zero | tr '\\0' x >&2\nexit 1\n", 0755);
    try {
        runClaude(home.environment(), program, {"mcp", "add"});
        ADD_FAILURE() << "a failing run succeeded";
    } catch (const ConfigEditError& error) {
        EXPECT_TRUE(error.reason.starts_with("claude mcp add failed: xxx"))
            << error.reason.substr(0, 80);
        // The prefix takes 23 bytes, so at most 2077 of the 10 million bytes may be kept even
        // though no line break offers a place to cut.
        EXPECT_LE(error.reason.size(), 2100u);
    }
}

TEST(ClaudeProgram, AProgramThatCannotStartIsALaunchError) {
    testing::TemporaryHome home;
    home.write("bin/claude", "not a program", 0755);
    EXPECT_THROW(runClaude(home.environment(), home.path() / "bin/claude", {"mcp", "add"}),
                 std::system_error);
}

}  // namespace
}  // namespace tovo
