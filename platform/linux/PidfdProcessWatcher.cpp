/*
 * Answers whether a process exists and reports its exit once through the main loop. watchExit
 * opens a pidfd, parks it with the callback in a shared Watch, and lets the loop call back when
 * the descriptor turns readable. The returned Registration owns the Watch, so dropping it ends the
 * watch without a delivery.
 */
#include "platform/linux/PidfdProcessWatcher.h"

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/platform/FileDescriptor.h"

namespace tovo {

int openPidfd(int32_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

bool PidfdProcessWatcher::isAlive(int32_t pid) {
    if (!canBeAgentProcess(pid)) return false;
    // EPERM means the process exists but may not be signalled by this user, so it counts as alive.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// An empty Registration means there is nothing to wait for, nullopt that the exit cannot be
// watched, which the caller has to tell apart.
std::optional<Registration> PidfdProcessWatcher::watchExit(int32_t pid,
                                                           std::function<void()> onExit) {
    if (!canBeAgentProcess(pid)) return Registration();
    FileDescriptor pidfd(openPidfd(pid));
    if (!pidfd) {
        // ESRCH: already gone, which the caller's isAlive check finds.
        if (errno == ESRCH) return Registration();
        return std::nullopt;
    }

    struct Watch {
        FileDescriptor pidfd;
        Registration readable;
        std::function<void()> onExit;
        void end() {
            readable.reset();
            pidfd.reset();
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->pidfd = std::move(pidfd);
    watch->onExit = std::move(onExit);
    // A pidfd stays readable once its process has ended, so the watch ends before the one
    // delivery.
    watch->readable = loop_.watchReadable(watch->pidfd.get(), [weak = std::weak_ptr<Watch>(watch)] {
        // The local shared pointer and the moved-out callback keep both alive while end cancels
        // the very watch that is calling, and while the callback perhaps drops its Registration.
        const auto current = weak.lock();
        if (!current) return;
        auto deliver = std::move(current->onExit);
        current->end();
        if (deliver) deliver();
    });
    if (!watch->readable) return std::nullopt;
    return Registration([watch] {
        watch->end();
        watch->onExit = nullptr;
    });
}

}  // namespace tovo
