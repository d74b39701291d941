/*
 * Starts a command as a child process, then loops until it ends, passing on the signals that
 * arrive meanwhile. The signals are blocked before the child is spawned and stay blocked until the
 * function returns, so sigwaitinfo collects them in the loop and no handler is needed.
 * BlockedSignals restores the caller's mask on every way out, and SpawnAttributes keeps the
 * blocked mask from being inherited by the command.
 */
#include "tovoctl/ForwardingRun.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;  // NOLINT: POSIX names it so

namespace tovo {
namespace {

constexpr int forwardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t awaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : forwardedSignals)
        sigaddset(&set, signal);
    sigaddset(&set, SIGCHLD);
    return set;
}

// Blocks the signals this process waits for, and restores the mask when it goes.
class BlockedSignals {
public:
    BlockedSignals() {
        const sigset_t set = awaitedSignals();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~BlockedSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t previous_{};
};

// The command starts with an empty signal mask and default handling of what it is sent.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        const sigset_t defaults = awaitedSignals();
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

int exitStatusOf(int status) {
    // A command ended by SIGTERM, number 15, gives 128 + 15 = 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace

CommandOutcome runForwardingSignals(const std::vector<std::string>& command) {
    // posix_spawnp wants writable strings, hence the copy. argv points into these texts, so they
    // must stay unchanged until the spawn. The command must hold at least its name, as command[0]
    // is read below.
    std::vector<std::string> texts = command;
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // Has to come before the spawn: the SIGCHLD of a command that ends at once would otherwise be
    // dropped, and the loop would wait for it forever.
    const BlockedSignals blocked;
    pid_t child = 0;
    const SpawnAttributes attributes;
    if (const int error =
            posix_spawnp(&child, argv[0], nullptr, attributes.get(), argv.data(), environ);
        error != 0) {
        return {error == ENOENT ? 127 : 126,
                command[0] + ": " + std::generic_category().message(error)};
    }

    const sigset_t awaited = awaitedSignals();
    for (;;) {
        siginfo_t info{};
        const int signal = sigwaitinfo(&awaited, &info);
        if (signal < 0) {
            if (errno == EINTR) continue;  // a signal outside the set was handled
            int status = 0;
            if (waitpid(child, &status, 0) == child) return {exitStatusOf(status), {}};
            return {1, "lost track of " + command[0]};
        }
        if (signal == SIGCHLD) {
            int status = 0;
            // SIGCHLD also comes when the child is stopped or continued. WNOHANG then returns 0
            // instead of blocking, and the loop goes on waiting.
            const pid_t ended = waitpid(child, &status, WNOHANG);
            if (ended == child) return {exitStatusOf(status), {}};
            if (ended < 0 && errno == ECHILD) return {1, "lost track of " + command[0]};
            continue;
        }
        // The terminal's signals reach the whole foreground group, the command included.
        if (info.si_code != SI_KERNEL) kill(child, signal);
    }
}

}  // namespace tovo
