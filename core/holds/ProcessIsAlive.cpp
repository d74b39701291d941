#include "core/holds/ProcessIsAlive.h"

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace tovo {

bool processIsAlive(std::int32_t pid) {
    if (pid < 2) {
        return false;  // 0 and 1 would address a process group or the first process
    }
    if (::kill(static_cast<pid_t>(pid), 0) == 0) {
        return true;
    }
    return errno == EPERM;  // exists, but belongs to someone else
}

}  // namespace tovo
