/*
 * Runs a child program to its end and returns its exit status, output and errors. runProgram
 * connects three pipes to the child's standard streams, merges the environment, and then feeds and
 * drains the pipes in one poll loop. The loop ends when both output pipes have closed, and the
 * child is reaped after that. If a pipe or the spawn fails, the result is a default ProgramRun:
 * status -1 and empty strings.
 */
#pragma once

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;  // NOLINT: POSIX names it so

namespace tovo::testing {

// What a finished child process left behind.
struct ProgramRun {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string output;
    std::string errors;
};

// The tovo executable of this build.
inline std::string tovoExecutable() {
    return std::string(TOVO_BINARY_DIR) + "/tovo";
}

// Runs program with arguments, feeding input on its standard input and collecting its standard
// output and error until it ends. Variables in `environment` are set on top of this process's.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& input,
                             const std::map<std::string, std::string>& environment = {}) {
    // Holds for the whole process and stays set after the return; a write to a gone child then
    // fails and ends the feeding below.
    std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
    std::array<int, 2> in{}, out{}, err{};
    if (pipe(in.data()) != 0 || pipe(out.data()) != 0 || pipe(err.data()) != 0) return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Runs after the dup2 actions. Above all the child must not keep in[1], or it would hold its
    // own input open and never see the end.
    for (const int descriptor : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        posix_spawn_file_actions_addclose(&actions, descriptor);
    }

    std::vector<std::string> variables;
    // Inherited variables that `environment` also names are left out, so no name appears twice.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        if (!environment.contains(variable.substr(0, variable.find('=')))) {
            variables.push_back(variable);
        }
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    // These point into the strings of `variables`, which must not grow from here on, as a
    // reallocation could move them.
    std::vector<char*> environmentPointers;
    for (auto& variable : variables)
        environmentPointers.push_back(variable.data());
    environmentPointers.push_back(nullptr);

    std::vector<std::string> line{program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argumentPointers;
    for (auto& argument : line)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr,
                                    argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends; while it held out[1] or err[1], the reads below would
    // never reach the end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return {};
    }

    // Feed and drain together, so neither side can block the other on a full pipe.
    ProgramRun run;
    // poll promises room for some bytes, not for the whole rest, and a blocking write could stall
    // while the child waits to be drained.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t fed = 0;
    int feeding = in[1];
    if (input.empty()) {
        close(feeding);
        feeding = -1;
    }
    std::array<pollfd, 3> watched{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0},
                                  pollfd{feeding, POLLOUT, 0}};
    std::array<std::string*, 2> sinks{&run.output, &run.errors};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        // Once feeding is -1, poll ignores this entry.
        watched[2].fd = feeding;
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
        for (size_t i = 0; i < 2; ++i) {
            // A hang-up also sets revents, and the read then returns 0, which closes the pipe.
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            std::array<char, 4096> chunk{};
            const ssize_t count = read(watched[i].fd, chunk.data(), chunk.size());
            if (count > 0) {
                sinks[i]->append(chunk.data(), static_cast<size_t>(count));
            } else {
                close(watched[i].fd);
                watched[i].fd = -1;
            }
        }
        if (feeding >= 0 && watched[2].revents != 0) {
            const ssize_t count = write(feeding, input.data() + fed, input.size() - fed);
            if (count > 0) fed += static_cast<size_t>(count);
            // With 100000 bytes and 65536 taken, the next round goes on at 65536. Closing after
            // the last byte is what tells the child its input has ended.
            if (count <= 0 || fed == input.size()) {
                close(feeding);
                feeding = -1;
            }
        }
    }
    if (feeding >= 0) close(feeding);

    // Comes after the draining, since a child stuck on a full pipe would never exit.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace tovo::testing
