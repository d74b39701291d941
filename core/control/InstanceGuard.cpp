/*
 * Answers changes in the folder of the control socket by repairing in a fixed order: the folder,
 * then the lock, then the socket. A refused folder or lock ends the handling early, so the socket
 * is restored only after the lock was confirmed or taken again. Failures go to the system log.
 */
#include "core/control/InstanceGuard.h"

#include <filesystem>

#include "core/files/PrivateFolder.h"

namespace tovo {

InstanceGuard::InstanceGuard(InstanceLock lock, ControlServer& server, FolderWatcher& watcher,
                             SystemLog& log, Supplanted supplanted)
    : lock_(std::move(lock)), server_(server), watcher_(watcher), log_(log),
      supplanted_(std::move(supplanted)) {}

bool InstanceGuard::start() {
    watchFolder();
    return static_cast<bool>(watch_);
}

void InstanceGuard::watchFolder() {
    watch_ = watcher_.watch(std::filesystem::path(server_.path()).parent_path(),
                            [this](FolderWatcher::Change change) { onChange(change); });
}

void InstanceGuard::onChange(FolderWatcher::Change change) {
    if (ended_) return;
    if (change == FolderWatcher::Change::folderGone) {
        watch_.reset();
        const auto folder =
            PrivateFolder::prepare(std::filesystem::path(server_.path()).parent_path());
        if (folder.refusal) {
            log_.write("tovo: data folder refused: " + *folder.refusal);
            return;
        }
        log_.write("tovo: the data folder was removed or moved; made it again");
        // Watched before anything is made in it, so that no later change goes unseen.
        watchFolder();
    }
    if (auto refusal = lock_.restore()) {
        // Without a holder the file itself failed and no other process has taken over, so this one
        // keeps running and a later change tries the lock again.
        if (!refusal->holder) {
            log_.write("tovo: instance lock not taken again: " + refusal->reason);
            return;
        }
        // Set before the callback runs, so that a change still delivered afterwards returns at the
        // top of onChange.
        ended_ = true;
        watch_.reset();
        log_.write("tovo: Tovo process " + std::to_string(*refusal->holder) +
                   " took over while the lock file was gone; ending");
        supplanted_(*refusal->holder);
        return;
    }
    try {
        if (server_.restore()) {
            log_.write("tovo: the control socket was removed or replaced; serving it again");
        }
    } catch (const ControlServer::StartError& error) {
        log_.write("tovo: control socket not started: " + error.description());
    }
}

}  // namespace tovo
