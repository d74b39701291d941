// The application role as a user starts it: a real process with its own HOME and XDG
// folders, reached by the hook command and the control client over its real socket.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/ProgramRun.h"
#include "core/control/ControlClient.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

class HeadlessApplication : public ::testing::Test {
protected:
    void SetUp() override {
        // A keep-awake child that needs no logind: it runs the waiter it is given.
        const auto bin = folder / "bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin / "systemd-inhibit")
            << "#!/bin/sh\n"
               "while [ \"${1#--}\" != \"$1\" ]; do shift; done\n"
               "exec \"$@\"\n";
        std::filesystem::permissions(bin / "systemd-inhibit", std::filesystem::perms::owner_all);
        environment = {
            {"HOME", folder.path().string()},
            {"XDG_DATA_HOME", (folder / "data").string()},
            {"XDG_CONFIG_HOME", (folder / "config").string()},
            {"PATH", bin.string() + ":/usr/bin:/bin"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string()},
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string()},
            {"DISPLAY", ""},
            {"TOVO_CONTROL_SOCKET", ""},
        };
        socketPath = (folder / "data" / "Tovo" / "control.sock").string();
    }

    void TearDown() override {
        if (application > 0) {
            kill(application, SIGKILL);
            waitpid(application, nullptr, 0);
        }
    }

    void start() {
        std::vector<std::string> variables;
        for (const auto& [name, value] : environment)
            variables.push_back(name + "=" + value);
        std::vector<char*> pointers;
        for (auto& variable : variables)
            pointers.push_back(variable.data());
        pointers.push_back(nullptr);
        const std::string program = testing::tovoExecutable();
        std::vector<char*> arguments{const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&application, program.c_str(), &actions, nullptr, arguments.data(),
                              pointers.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        const ControlClient client{socketPath};
        for (int attempt = 0; attempt < 100 && !client.isServing(); ++attempt) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(client.isServing()) << "the application never served " << socketPath;
    }

    ControlStatus status() const {
        const auto response = ControlClient{socketPath}.send(ControlRequest::status(), Seconds{2});
        return std::get<ControlStatus>(response.result);
    }

    testing::ProgramRun hook(const std::string& event, pid_t pid) const {
        return testing::runProgram(
            testing::tovoExecutable(), {"__hook", "claude-code", "--pid", std::to_string(pid)},
            R"({"hook_event_name":")" + event + R"(","session_id":"s1"})", environment);
    }

    int terminate() {
        kill(application, SIGTERM);
        int status = 0;
        waitpid(application, &status, 0);
        application = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    test::TemporaryFolder folder;
    std::map<std::string, std::string> environment;
    std::string socketPath;
    pid_t application = 0;
};

TEST_F(HeadlessApplication, AgentsHoldItThroughTheHookCommandAndTheStoreSurvivesSIGTERM) {
    start();
    struct stat socketInfo {};
    ASSERT_EQ(stat(socketPath.c_str(), &socketInfo), 0);
    EXPECT_EQ(socketInfo.st_mode & 0777, 0600);
    EXPECT_FALSE(status().on);

    EXPECT_EQ(hook("UserPromptSubmit", getpid()).exitStatus, 0);
    const auto held = status();
    EXPECT_TRUE(held.on);
    ASSERT_EQ(held.holds.size(), 1U);
    EXPECT_EQ(held.holds[0].id, "claude-code:s1");
    EXPECT_EQ(held.holds[0].agent, "claude-code");
    EXPECT_EQ(held.holds[0].pid, getpid());

    EXPECT_EQ(hook("Stop", getpid()).exitStatus, 0);
    const auto released = status();
    EXPECT_FALSE(released.on);
    EXPECT_TRUE(released.holds.empty());

    EXPECT_EQ(terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    std::ifstream store(folder / "data" / "Tovo" / "history.json");
    const std::string text((std::istreambuf_iterator<char>(store)), {});
    EXPECT_NE(text.find(R"("sessionCount":1)"), std::string::npos) << text;
}

TEST_F(HeadlessApplication, AHoldEndsWhenItsProcessExits) {
    start();
    const pid_t agent = fork();
    if (agent == 0) {
        pause();
        _exit(0);
    }
    EXPECT_EQ(hook("UserPromptSubmit", agent).exitStatus, 0);
    EXPECT_EQ(status().holds.size(), 1U);
    kill(agent, SIGKILL);
    waitpid(agent, nullptr, 0);
    bool ended = false;
    for (int attempt = 0; attempt < 100 && !ended; ++attempt) {
        std::this_thread::sleep_for(20ms);
        ended = status().holds.empty();
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(status().on);
}

TEST_F(HeadlessApplication, ASecondHeadlessInstanceSaysWhyAndExits) {
    start();
    const auto second = testing::runProgram(testing::tovoExecutable(), {}, "", environment);
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.errors.find("tovo: control socket not started: "), std::string::npos)
        << second.errors;
    EXPECT_TRUE(ControlClient{socketPath}.isServing());
    EXPECT_EQ(terminate(), 0);
}

}  // namespace
}  // namespace tovo
