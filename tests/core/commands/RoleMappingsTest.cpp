// What each agent-facing role maps into memory: the hook runs on every agent prompt and the MCP
// server once per agent session, so neither may pull in the application's libraries.
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ProgramRun.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

// The file names of the shared objects a process has mapped.
std::set<std::string> mappedObjects(pid_t pid) {
    std::set<std::string> names;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            names.insert(line.substr(slash + 1));
        }
    }
    return names;
}

bool anyStartsWith(const std::set<std::string>& names, const std::string& prefix) {
    for (const auto& name : names) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

// Starts tovo in a role with its standard input held open and silent, so that it waits for
// input; gives what it has mapped once `ready` is among them.
std::set<std::string> mappedWhileWaiting(const std::vector<std::string>& arguments,
                                         const std::string& ready) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> line{testing::tovoExecutable()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : line)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // No application runs at this socket, so the MCP role never tries to start one.
    std::string socket = "TOVO_CONTROL_SOCKET=/nonexistent/tovo.sock";
    std::vector<char*> environment{socket.data(), nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, line[0].c_str(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    std::set<std::string> names;
    if (spawned == 0) {
        for (int attempt = 0; attempt < 500 && !anyStartsWith(names, ready); ++attempt) {
            std::this_thread::sleep_for(2ms);
            names = mappedObjects(child);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::close(input[1]);
    return names;
}

TEST(RoleMappings, AgentRolesMapNothingOfTheApplication) {
    struct Case {
        std::vector<std::string> arguments;
        std::string ready;                   // mapped once the role is running
        std::vector<std::string> forbidden;  // prefixes of objects the role must not map
    };
    const std::vector<Case> cases = {
        {{"__hook", "claude-code", "--pid", "4242"},
         "libc.so",
         {"libicu", "libstdc++", "libsystemd", "libX", "libQt", "tovo-"}},
        {{"__mcp"},
         "tovo-mcp.so",
         {"libsystemd", "libX", "libQt", "tovo-application", "tovo-desktop"}},
    };
    for (const auto& [arguments, ready, forbidden] : cases) {
        const auto mapped = mappedWhileWaiting(arguments, ready);
        ASSERT_TRUE(anyStartsWith(mapped, ready)) << arguments[0] << " never mapped " << ready;
        for (const auto& prefix : forbidden) {
            EXPECT_FALSE(anyStartsWith(mapped, prefix)) << arguments[0] << " maps " << prefix;
        }
    }
}

}  // namespace
}  // namespace tovo
