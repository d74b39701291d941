/*
 * Runs the built program as a child process in a throwaway home and lets a test talk to it, watch
 * it and end it. SetUp only prepares the folder, environment and paths, so a test can still alter
 * them before it calls start(), which returns once the control socket answers. The requests, child
 * listing and hook then work on that running process. They share its process id, which is 0 while
 * there is none: start() sets it, terminate() clears it, and TearDown kills whatever is left.
 */
#pragma once

// The application role as a user starts it: a real process with its own HOME and XDG
// folders, reached over its real control socket.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/ProgramRun.h"
#include "core/control/ControlClient.h"
#include "support/TemporaryFolder.h"

namespace tovo {

class HeadlessApplication : public ::testing::Test {
protected:
    void SetUp() override {
        // A keep-awake child that needs no logind: it runs the waiter it is given.
        const auto bin = folder / "bin";
        std::filesystem::create_directories(bin);
        // The loop drops leading arguments as long as they begin with two dashes, then the rest
        // replaces the shell. Called with "--what=idle sleep 5" it becomes "sleep 5" under the
        // same process id, so the application's child is the waiter itself.
        std::ofstream(bin / "systemd-inhibit")
            << "#!/bin/sh\n"
               "while [ \"${1#--}\" != \"$1\" ]; do shift; done\n"
               "exec \"$@\"\n";
        // Without the execute permission the script could not be started from PATH.
        std::filesystem::permissions(bin / "systemd-inhibit", std::filesystem::perms::owner_all);
        // This is the complete environment of the process; nothing is inherited from the test's
        // own. The script's folder comes first in PATH so that it is found before an installed
        // program of that name, and the bus addresses name a socket that SetUp does not create,
        // which keeps the desktop's real buses out of reach.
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
        // Both paths lie under the XDG_DATA_HOME given above and have to change with it.
        socketPath = (folder / "data" / "Tovo" / "control.sock").string();
        storePath = folder / "data" / "Tovo" / "history.json";
    }

    void TearDown() override {
        // The check matters: kill with process id 0 would signal the test's own process group.
        // Waiting afterwards removes the dead child from the process table.
        if (application > 0) {
            kill(application, SIGKILL);
            waitpid(application, nullptr, 0);
        }
    }

    void start() {
        std::vector<std::string> variables;
        for (const auto& [name, value] : environment)
            variables.push_back(name + "=" + value);
        // Pointers are taken only once all strings are in place, as a growing vector moves its
        // strings and would leave earlier pointers dangling.
        std::vector<char*> pointers;
        for (auto& variable : variables)
            pointers.push_back(variable.data());
        pointers.push_back(nullptr);
        const std::string program = testing::tovoExecutable();
        std::vector<char*> arguments{const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Kept, so a test can see what reached the application's terminal.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath().c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        // posix_spawn returns the error number itself, with 0 for success. A failed assertion here
        // ends start() but not the test that called it.
        ASSERT_EQ(posix_spawn(&application, program.c_str(), &actions, nullptr, arguments.data(),
                              pointers.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        const ControlClient client{socketPath};
        // Tries for about five seconds, 100 times 50 ms, since the socket appears some time after
        // the process does.
        for (int attempt = 0; attempt < 100 && !client.isServing(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(client.isServing()) << "the application never served " << socketPath;
    }

    ControlStatus send(const ControlRequest& request) const {
        const auto reply = ControlClient{socketPath}.send(request, Seconds{2});
        // A failed request or a reply of another kind makes std::get throw, which ends the test as
        // a failure.
        return std::get<ControlStatus>(std::get<ControlResponse>(reply).result);
    }

    ControlStatus status() const { return send(ControlRequest::status()); }

    std::filesystem::path errorsPath() const { return folder / "application-stderr"; }
    // What the application and its children wrote to its standard error.
    std::string errorsWritten() const {
        // Reads the file anew on each call; if it does not exist yet, the result is an empty
        // string.
        std::ifstream file(errorsPath());
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // The application's direct children, as the kernel lists them per thread.
    std::vector<pid_t> children() const {
        std::vector<pid_t> found;
        std::error_code error;
        const auto tasks = "/proc/" + std::to_string(application) + "/task";
        // With the error code passed in, a process that has already gone gives an empty list
        // instead of an exception.
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream file(task.path() / "children");
            for (pid_t pid = 0; file >> pid;)
                found.push_back(pid);
        }
        return found;
    }

    // Runs the same program in its hook role with the same environment, so it finds the folders of
    // the running application. The event is pasted into the JSON as it is and must not contain
    // quotes or backslashes.
    testing::ProgramRun hook(const std::string& event, pid_t pid) const {
        return testing::runProgram(
            testing::tovoExecutable(), {"__hook", "claude-code", "--pid", std::to_string(pid)},
            R"({"hook_event_name":")" + event + R"(","session_id":"s1"})", environment);
    }

    // The signal (SIGTERM unless told), then the exit status; -1 for an application that did
    // not exit by itself within a few seconds, which is then killed.
    int terminate(int signal = SIGTERM) {
        kill(application, signal);
        int status = 0;
        pid_t ended = 0;
        for (int attempt = 0; attempt < 500 && ended == 0; ++attempt) {
            // WNOHANG returns 0 while the process is still running, so the loop can give up after
            // 500 rounds of 20 ms, about ten seconds.
            ended = waitpid(application, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended == 0) {
            kill(application, SIGKILL);
            waitpid(application, nullptr, 0);
            status = -1;
        }
        // The process has been waited for, so its id may be given to another one; clearing it
        // keeps TearDown from killing a stranger.
        application = 0;
        // An application that died from the signal instead of handling it did not exit by itself
        // and gives -1 as well.
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    test::TemporaryFolder folder;
    std::map<std::string, std::string> environment;
    std::string socketPath;
    std::filesystem::path storePath;
    pid_t application = 0;
};

}  // namespace tovo
