/*
 * Starts the tovo binary as a child process for a benchmark and ends it with the object. The
 * constructor builds a private home and environment, spawns the child, then polls its control
 * socket; callers reach it through the socket path or the pid. The wait can run out, so a caller
 * has to ask whether the socket is serving before measuring. The home is named after the calling
 * process's pid, so only one object may live at a time.
 */
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/control/ControlClient.h"

namespace tovo::bench {

// The built tovo, headless and off, in a throw-away home with no buses to reach unless given
// a system bus's address.
class ApplicationProcess {
public:
    explicit ApplicationProcess(const std::string& systemBus = "")
        : home_(std::filesystem::temp_directory_path() /
                ("tovo-bench-home-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(home_);
        const std::string program = std::string(TOVO_BINARY_DIR) + "/tovo";
        // Nothing here creates this path, so a connection to it finds no bus.
        const std::string noBus = "unix:path=" + (home_ / "no-bus").string();
        std::vector<std::string> variables = {"HOME=" + home_.string(),
                                              "XDG_DATA_HOME=" + (home_ / "data").string(),
                                              "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                              "DBUS_SESSION_BUS_ADDRESS=" + noBus,
                                              "DBUS_SYSTEM_BUS_ADDRESS=" +
                                                  (systemBus.empty() ? noBus : systemBus),
                                              "PATH=/usr/bin:/bin"};
        std::vector<char*> environment;
        // The pointers refer into the strings of variables, which must not change or go away
        // before the spawn.
        for (auto& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::string name = program;
        char* argv[] = {name.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        const ControlClient client{socketPath()};
        // At most 500 waits of 10 ms, about five seconds.
        for (int attempt = 0; attempt < 500 && !client.isServing(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ApplicationProcess(const ApplicationProcess&) = delete;
    ApplicationProcess& operator=(const ApplicationProcess&) = delete;
    ~ApplicationProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        // The child has been reaped by now and writes no more here. The error code overload keeps
        // a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    pid_t pid() const { return pid_; }
    std::string socketPath() const { return (home_ / "data/Tovo/control.sock").string(); }

private:
    std::filesystem::path home_;
    pid_t pid_ = -1;
};

}  // namespace tovo::bench
