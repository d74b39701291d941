/*
 * Serialises edits of one agent's files by holding an exclusive flock on a per-agent file until
 * the descriptor is closed in the destructor; a failed step leaves the descriptor at -1.
 */
#include "core/agents/AgentLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "core/files/PrivateFolder.h"

namespace tovo {

AgentLock::AgentLock(const AgentEnvironment& environment, AgentID agent) {
    // The environment's home, not the process's: a test's connector locks inside its own home.
    auto variables = environment.variables;
    variables["HOME"] = environment.home.string();
    const auto folder = applicationSupportFolder(variables);
    if (PrivateFolder::prepare(folder).refusal) return;
    const auto path = folder / ("agent-" + std::string(rawValue(agent)) + ".lock");
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    // The call blocks until the other holder lets go; a signal can interrupt that wait, so EINTR
    // alone retries.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

AgentLock::~AgentLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tovo
