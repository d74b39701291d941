#include "core/commands/ApplicationLauncher.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/platform/Environment.h"

extern char** environ;  // NOLINT: POSIX names it so

namespace tovo {

namespace {

std::optional<std::string> ownExecutable() {
    if (const auto path = executablePath()) return path->string();
    return std::nullopt;
}

// How the application is started: a session of its own, standard streams on /dev/null, and
// default signal handling whatever the caller ignores or blocks.
class DetachedSpawn {
public:
    DetachedSpawn() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            posix_spawn_file_actions_addopen(&actions_, descriptor, "/dev/null", O_RDWR, 0);
        }
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t noneBlocked;
        sigemptyset(&noneBlocked);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setsigmask(&attributes_, &noneBlocked);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                   POSIX_SPAWN_SETSIGMASK);
    }
    ~DetachedSpawn() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    DetachedSpawn(const DetachedSpawn&) = delete;
    DetachedSpawn& operator=(const DetachedSpawn&) = delete;
    DetachedSpawn(DetachedSpawn&&) = delete;
    DetachedSpawn& operator=(DetachedSpawn&&) = delete;

    // Whether the program could be started.
    bool spawn(std::string& program) const {
        std::array<char*, 2> arguments{program.data(), nullptr};
        pid_t child = 0;
        return posix_spawn(&child, program.c_str(), &actions_, &attributes_, arguments.data(),
                           environ) == 0;
    }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

}  // namespace

bool launchApplication() {
    const auto executable = ownExecutable();
    return executable && startDetached(*executable);
}

bool startDetached(const std::string& executable) {
    std::string program = executable;
    const DetachedSpawn settings;

    // A middle process starts the application and ends at once, so the application is adopted
    // and reaped by init while this process waits only for the middle one. Everything is
    // prepared before the fork, so the middle process does no more than spawn and exit.
    const pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) _exit(settings.spawn(program) ? 0 : 1);

    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tovo
