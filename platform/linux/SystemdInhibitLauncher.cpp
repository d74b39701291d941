#include "platform/linux/SystemdInhibitLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstring>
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
#include "core/text/UTF8.h"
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
[[noreturn]] void execChild(const char* path, char* const* argv, pid_t parent,
                            const int (&streams)[3], int errorPipe) {
    sigset_t none;
    sigemptyset(&none);
    // The loop blocks its termination signals in the application; a blocked mask would
    // survive execve and make the child deaf to terminate() and to its parent's death.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &defaultAction, nullptr);
    sigaction(SIGINT, &defaultAction, nullptr);
    sigaction(SIGHUP, &defaultAction, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Every source is above the standard streams, so no dup2 overwrites one still to come;
    // dup2 leaves the copies open across execve.
    int error = 0;
    for (int target = 0; target < 3 && error == 0; ++target) {
        if (dup2(streams[target], target) < 0) error = errno;
    }
    if (error == 0 && prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) error = errno;
    if (error == 0) {
        if (getppid() != parent) _exit(0);  // the parent ended before the death signal was set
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

// A close-on-exec copy above the standard streams, so that a process started with one of
// them closed cannot have a pipe land where the child's streams go.
int aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// Both ends close-on-exec and above the standard streams.
bool openPipe(FileDescriptor& readEnd, FileDescriptor& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd.reset(aboveStandardStreams(ends[0]));
    writeEnd.reset(aboveStandardStreams(ends[1]));
    return readEnd && writeEnd;
}

// How the child ended, when it said nothing on its way out.
std::string describeEnd(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return std::string(program) + " was killed by signal " + std::to_string(signal) + " (" +
               strsignal(signal) + ")";
    }
    return std::string(program) + " exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

struct SystemdInhibitLauncher::Child {
    pid_t pid = -1;
    FileDescriptor pidfd;
    Registration exited;
    // The write end of the waiter's standard input. Only this process holds it, so the waiter
    // reads end-of-file the moment the application ends, however it ends.
    FileDescriptor lifeline;
    // The read end of the child's standard error, which keeps only its last line.
    FileDescriptor errors;
    Registration errorsWatch;
    std::string lastLine;
    std::string partialLine;
    // Cleared by terminate() and by dropping the handle: then nobody wants to hear of the end.
    KeepAwakeLauncher::Ended ended;

    void readErrors();
    std::string reason(int status) const;
};

namespace {

// A line for the user, from bytes the child wrote: no control characters, valid UTF-8, short.
std::string cleanLine(std::string_view bytes) {
    constexpr std::size_t longest = 300;
    std::string line(bytes.substr(0, longest));
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return repairedUTF8(line);
}

}  // namespace

void SystemdInhibitLauncher::Child::readErrors() {
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(errors.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return;
        if (count <= 0) {
            // End of file: every writer is gone.
            errorsWatch.reset();
            errors.reset();
            if (!partialLine.empty()) lastLine = cleanLine(std::exchange(partialLine, {}));
            return;
        }
        partialLine.append(chunk, static_cast<std::size_t>(count));
        for (auto end = partialLine.find('\n'); end != std::string::npos;
             end = partialLine.find('\n')) {
            if (auto line = cleanLine(std::string_view(partialLine).substr(0, end));
                !line.empty()) {
                lastLine = std::move(line);
            }
            partialLine.erase(0, end + 1);
        }
        // A child that writes without line ends is not kept whole.
        if (partialLine.size() > 4096) partialLine.erase(0, partialLine.size() - 4096);
    }
}

std::string SystemdInhibitLauncher::Child::reason(int status) const {
    std::string last = lastLine;
    if (auto partial = cleanLine(partialLine); !partial.empty()) last = std::move(partial);
    if (last.empty()) return describeEnd(status);
    return std::string(program) + ": " + last;
}

namespace {

class InhibitProcess final : public KeepAwakeProcess {
public:
    explicit InhibitProcess(std::weak_ptr<SystemdInhibitLauncher::Child> child)
        : child_(std::move(child)) {}
    ~InhibitProcess() override {
        if (const auto child = child_.lock()) child->ended = nullptr;
    }
    InhibitProcess(const InhibitProcess&) = delete;
    InhibitProcess& operator=(const InhibitProcess&) = delete;

    // Signals through the pidfd: the pid of a child already reaped may name another process.
    void terminate() override {
        const auto child = child_.lock();
        if (!child) return;  // already ended and reaped
        child->ended = nullptr;
        child->lifeline.reset();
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

std::vector<std::string> SystemdInhibitLauncher::arguments() {
    // cat blocks reading the lifeline until the application's end of it closes: no timer,
    // no polling, so no wakeups while the block is held.
    return {"--what=idle:sleep", "--who=Tovo", "--why=Tovo is keeping this computer awake",
            "--mode=block", "cat"};
}

KeepAwakeLauncher::Result SystemdInhibitLauncher::launch(int32_t /*applicationPid*/, Ended ended) {
    // The lifeline ends the waiter with this process, which is the application.
    const auto path = findOnPath(searchPath_, program);
    if (!path) return LaunchFailure{describe(ENOENT)};

    std::vector<std::string> words = arguments();
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    auto child = std::make_shared<Child>();
    FileDescriptor waiterInput, errorsWriteEnd, execErrorRead, execErrorWrite;
    if (!openPipe(waiterInput, child->lifeline) || !openPipe(child->errors, errorsWriteEnd) ||
        !openPipe(execErrorRead, execErrorWrite)) {
        return LaunchFailure{describe(errno)};
    }
    FileDescriptor nothing(aboveStandardStreams(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
    if (!nothing) return LaunchFailure{describe(errno)};
    ::fcntl(child->errors.get(), F_SETFL, O_NONBLOCK);
    const int streams[3] = {waiterInput.get(), nothing.get(), errorsWriteEnd.get()};

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return LaunchFailure{describe(errno)};
    if (pid == 0) execChild(path->c_str(), argv.data(), parent, streams, execErrorWrite.get());

    waiterInput.reset();
    errorsWriteEnd.reset();
    nothing.reset();
    execErrorWrite.reset();
    if (const int error = readExecError(execErrorRead.get()); error != 0) {
        ::waitpid(pid, nullptr, 0);  // it has already called _exit
        return LaunchFailure{describe(error)};
    }

    child->pid = pid;
    child->ended = std::move(ended);
    child->pidfd.reset(openPidfd(pid));
    if (child->pidfd) {
        child->exited = loop_.watchReadable(child->pidfd.get(), [this, pid] { reap(pid); });
    }
    child->errorsWatch =
        loop_.watchReadable(child->errors.get(), [raw = child.get()] { raw->readErrors(); });
    children_.emplace(pid, child);
    return std::make_unique<InhibitProcess>(child);
}

void SystemdInhibitLauncher::reap(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) return;  // still running
    const auto it = children_.find(pid);
    if (it == children_.end()) return;
    const std::shared_ptr<Child> child = it->second;
    children_.erase(it);
    // What it wrote before it ended is in the pipe by now.
    if (child->errors) child->readErrors();
    child->errorsWatch.reset();
    if (auto ended = std::exchange(child->ended, nullptr)) ended(child->reason(status));
}

}  // namespace tovo
