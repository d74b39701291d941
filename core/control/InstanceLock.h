#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

#include "core/platform/FileDescriptor.h"

namespace tovo {

// What makes one Tovo per data folder: a lock on a file beside that folder, held for the life of
// the process. Unlike the socket, the lock cannot be taken over by removing or replacing a file,
// and it names the process that holds it. It lies outside the folder so that removing the whole
// folder leaves it in place: otherwise a client could find neither lock nor socket in the moment
// before the running Tovo makes them again, and start a second one.
class InstanceLock {
public:
    struct Refusal {
        std::optional<int32_t> holder;  // the Tovo that has it; nothing when the file failed
        std::string reason;
    };

    // The folder of the control socket with ".lock" added: ~/.local/share/Tovo.lock.
    static std::string pathBeside(const std::string& socketPath);
    // The process that holds the lock at path; nothing when none does or there is no file.
    // Only for other processes than the holder: a holder that opens and closes the file loses
    // its lock.
    static std::optional<int32_t> holder(const std::string& path);

    // Takes the lock for this process and writes its id into the file.
    static std::variant<InstanceLock, Refusal> acquire(const std::string& path);

    // After the file or its folder was removed or replaced: takes a lock on a new file at the
    // path. A refusal when another process took it meanwhile; nothing when the lock is held
    // again, or still.
    std::optional<Refusal> restore();

    const std::string& path() const { return path_; }

private:
    InstanceLock(std::string path, FileDescriptor file, dev_t device, ino_t inode)
        : path_(std::move(path)), file_(std::move(file)), device_(device), inode_(inode) {}
    bool stillAtPath() const;

    std::string path_;
    FileDescriptor file_;
    dev_t device_;
    ino_t inode_;
};

}  // namespace tovo
