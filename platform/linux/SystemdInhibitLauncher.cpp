#include "platform/linux/SystemdInhibitLauncher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "core/platform/FileDescriptor.h"
#include "platform/linux/PidfdProcessWatcher.h"

extern char** environ;  // NOLINT: POSIX names it so

namespace tovo {

namespace {

constexpr const char* program = "systemd-inhibit";

std::string describe(int error) {
    return std::string(program) + ": " + std::generic_category().message(error);
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Empty entries would mean the working folder; they are skipped.
std::optional<std::string> findOnPath(const std::string& searchPath, const std::string& name) {
    std::istringstream entries(searchPath);
    std::string folder;
    while (std::getline(entries, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// Between fork and execve only async-signal-safe calls: the parent may have other threads,
// whose locks the child inherits held.
[[noreturn]] void execChild(const char* path, char* const* argv, pid_t parent, int errorPipe) {
    sigset_t none;
    sigemptyset(&none);
    // The loop blocks SIGTERM in the application; a blocked mask would survive execve and
    // make the child deaf to terminate() and to its parent's death.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &defaultAction, nullptr);
    sigaction(SIGINT, &defaultAction, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        error = errno;
    } else if (getppid() != parent) {
        _exit(0);  // the parent ended before the death signal was in place
    } else {
        execve(path, argv, environ);
        error = errno;
    }
    [[maybe_unused]] const auto ignored = write(errorPipe, &error, sizeof error);
    _exit(127);
}

// The exec failure the child reported, or 0 once the pipe closed on a successful execve.
int readExecError(int errorPipe) {
    int error = 0;
    for (;;) {
        const ssize_t count = ::read(errorPipe, &error, sizeof error);
        if (count < 0 && errno == EINTR) continue;
        return count == static_cast<ssize_t>(sizeof error) ? error : 0;
    }
}

}  // namespace

struct SystemdInhibitLauncher::Child {
    pid_t pid = -1;
    FileDescriptor pidfd;
    Registration exited;
};

namespace {

class InhibitProcess final : public KeepAwakeProcess {
public:
    explicit InhibitProcess(std::weak_ptr<SystemdInhibitLauncher::Child> child)
        : child_(std::move(child)) {}

    // Signals through the pidfd: the pid of a child already reaped may name another process.
    void terminate() override {
        const auto child = child_.lock();
        if (!child) return;  // already ended and reaped
        if (child->pidfd) {
            ::syscall(SYS_pidfd_send_signal, child->pidfd.get(), SIGTERM, nullptr, 0);
        } else {
            ::kill(child->pid, SIGTERM);
        }
    }

private:
    std::weak_ptr<SystemdInhibitLauncher::Child> child_;
};

}  // namespace

SystemdInhibitLauncher::SystemdInhibitLauncher(MainLoop& loop, std::string searchPath)
    : loop_(loop), searchPath_(std::move(searchPath)) {}

SystemdInhibitLauncher::~SystemdInhibitLauncher() = default;

std::vector<std::string> SystemdInhibitLauncher::arguments(int32_t applicationPid) {
    return {"--what=idle:sleep",
            "--who=Tovo",
            "--why=Tovo is keeping this computer awake",
            "--mode=block",
            "tail",
            "--pid=" + std::to_string(applicationPid),
            "-f",
            "/dev/null"};
}

KeepAwakeLauncher::Result SystemdInhibitLauncher::launch(int32_t applicationPid) {
    const auto path = findOnPath(searchPath_, program);
    if (!path) return LaunchFailure{describe(ENOENT)};

    std::vector<std::string> words = arguments(applicationPid);
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) return LaunchFailure{describe(errno)};
    FileDescriptor readEnd(errorPipe[0]);
    FileDescriptor writeEnd(errorPipe[1]);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return LaunchFailure{describe(errno)};
    if (pid == 0) execChild(path->c_str(), argv.data(), parent, writeEnd.get());

    writeEnd.reset();
    if (const int error = readExecError(readEnd.get()); error != 0) {
        ::waitpid(pid, nullptr, 0);  // it has already called _exit
        return LaunchFailure{describe(error)};
    }

    auto child = std::make_shared<Child>();
    child->pid = pid;
    child->pidfd.reset(openPidfd(pid));
    if (child->pidfd) {
        child->exited = loop_.watchReadable(child->pidfd.get(), [this, pid] { reap(pid); });
    }
    children_.emplace(pid, child);
    return std::make_unique<InhibitProcess>(child);
}

void SystemdInhibitLauncher::reap(pid_t pid) {
    if (::waitpid(pid, nullptr, WNOHANG) == 0) return;  // still running
    children_.erase(pid);
}

}  // namespace tovo
