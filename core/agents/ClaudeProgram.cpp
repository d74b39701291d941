/*
 * Runs the claude program and turns any outcome but exit code 0 into an exception that carries the
 * end of its error output. runClaude builds the arguments and environment, spawns the child in its
 * own process group with stderr on a pipe, and closes its own write end so that the end of output
 * can be seen. awaitProgram then alternates between checking for the program's end and reading the
 * pipe into an OutputTail, until the program ends or the deadline passes. The tail's last lines
 * become the reason in the error.
 */
#include "core/agents/ClaudeProgram.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "core/agents/ConfigEditError.h"
#include "core/text/UTF8.h"

namespace tovo {
namespace {

Environment childEnvironment(const AgentEnvironment& environment) {
    auto variables = processEnvironment();
    if (const auto folder = environment.variable("CLAUDE_CONFIG_DIR")) {
        variables["CLAUDE_CONFIG_DIR"] = *folder;
    }
    std::string path;
    for (const auto& folder : environment.searchPath)
        path += folder.string() + ":";
    // Each folder already ends in a colon, so /a and /b give "/a:/b:/usr/bin:/bin", and an empty
    // list leaves just the system folders. This replaces the PATH inherited from the process.
    variables["PATH"] = path + "/usr/bin:/bin";
    return variables;
}

std::string trimmed(const std::string& text) {
    constexpr const char* blank = " \t\n\r\v\f";
    const auto begin = text.find_first_not_of(blank);
    // Text of blanks alone has no first character to start from, and substr would throw on npos.
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(blank) - begin + 1);
}

// Owns the spawn attributes and file actions, which need explicit destruction.
class SpawnSetup {
public:
    SpawnSetup(int errorPipeRead, int errorPipeWrite) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The duplicate on stderr does not inherit close-on-exec, so it survives the exec although
        // the pipe was made with O_CLOEXEC.
        posix_spawn_file_actions_adddup2(&actions_, errorPipeWrite, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions_, errorPipeRead);

        // The child starts with default signal handling whatever its parent set up.
        posix_spawnattr_init(&attributes_);
        // The signal mask and ignored signals pass through exec, so both are reset: the mask to
        // empty, the listed signals to their defaults.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        // A group of its own, so that a program past its deadline goes with all it started.
        posix_spawnattr_setpgroup(&attributes_, 0);
        // The values set above take effect only when their flags are named here.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                   POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

// The end of a program's error output: a program may write megabytes, and the reason it gives
// is in its last lines.
class OutputTail {
public:
    void append(const char* bytes, std::size_t count) {
        text_.append(bytes, count);
        // Trimming waits until twice the kept size is passed, so that the front is not erased on
        // every append. For example, 3900 bytes plus 200 make 4100, of which the last 2000 stay.
        if (text_.size() > 2 * keptBytes) {
            text_.erase(0, text_.size() - keptBytes);
            // After the cut the size alone no longer shows that the front was lost.
            cut_ = true;
        }
    }

    // At most the last few lines, trimmed; a line cut at the front is left out when a whole
    // one follows it.
    std::string lastLines() const {
        std::string text =
            text_.size() > keptBytes ? text_.substr(text_.size() - keptBytes) : text_;
        if (cut_ || text_.size() > keptBytes) {
            if (const auto lineEnd = text.find('\n'); lineEnd != std::string::npos)
                text.erase(0, lineEnd + 1);
        }
        // Repair comes after the cut, which may have split a multibyte character.
        text = trimmed(repairedUTF8(text));
        std::size_t begin = text.size();
        for (int lines = 0; lines < keptLines && begin != 0; ++lines) {
            const auto lineFeed = text.rfind('\n', begin - 1);
            begin = lineFeed == std::string::npos ? 0 : lineFeed;
        }
        return trimmed(text.substr(begin));
    }

private:
    static constexpr std::size_t keptBytes = 2000;
    static constexpr int keptLines = 5;

    std::string text_;
    bool cut_ = false;
};

// Reads what is there now, without waiting; false at the end of the output.
bool readAvailable(int fd, OutputTail& tail) {
    char chunk[65536];
    for (;;) {
        // Relies on the descriptor being non-blocking: EAGAIN then means empty but still open. On
        // a blocking pipe this read could outlast the deadline.
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            tail.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0) {
            return false;
        } else if (errno != EINTR) {
            return errno == EAGAIN;
        }
    }
}

// Gives the raw wait status, nothing while the program still runs, or -1 when waitpid fails, which
// runClaude treats as a failure.
std::optional<int> exitStatus(pid_t pid, bool wait) {
    int status = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
        if (reaped == pid) return status;
        if (reaped == 0) return std::nullopt;
        if (errno != EINTR) return -1;
    }
}

// Collects the error output until the program ends or the deadline passes; nothing when it
// passed and the program's group was killed. The program's end is looked for between reads,
// because a process it started may hold the output open long after.
std::optional<int> awaitProgram(pid_t pid, int errorOutput, std::chrono::milliseconds deadline,
                                OutputTail& tail) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds endCheck{50};
    const auto end = Clock::now() + deadline;
    bool open = true;
    for (;;) {
        // Checked before the deadline, so a program that has just ended counts as finished even
        // when the time is up.
        if (const auto status = exitStatus(pid, false)) {
            // Output written between the last read and the program's end is still in the pipe.
            if (open) readAvailable(errorOutput, tail);
            return status;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            // Waits for the killed program so that it does not remain as a zombie.
            exitStatus(pid, true);
            if (open) readAvailable(errorOutput, tail);
            return std::nullopt;
        }
        pollfd watched{errorOutput, POLLIN, 0};
        // With 3000 ms left this waits 50 ms, with 20 ms left it waits 20, so neither the
        // program's end nor the deadline is noticed late.
        const auto wait = static_cast<int>(std::min(left, endCheck).count());
        // Once the output is closed no descriptor is watched and poll merely sleeps; otherwise the
        // hang-up would wake it at once and the loop would spin.
        if (::poll(&watched, open ? 1 : 0, wait) > 0 && open)
            open = readAvailable(errorOutput, tail);
    }
}

std::string verbOf(const std::vector<std::string>& arguments) {
    std::string text = "claude";
    // Only the first two arguments are named, so "mcp", "add", "x" gives "claude mcp add".
    for (std::size_t i = 0; i < 2 && i < arguments.size(); ++i)
        text += " " + arguments[i];
    return text;
}

}  // namespace

void runClaude(const AgentEnvironment& environment, const std::filesystem::path& claude,
               const std::vector<std::string>& arguments, std::chrono::milliseconds deadline) {
    std::vector<std::string> argumentTexts{claude.string()};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    // The pointers refer into the strings, so the list of strings must be complete before they are
    // taken and must outlive the spawn. The same holds for the environment entries below.
    std::vector<char*> argv;
    for (auto& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (const auto& [name, value] : childEnvironment(environment)) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "claude cannot be started");
    }
    pid_t pid = 0;
    int spawnError = 0;
    {
        const SpawnSetup setup(errorPipe[0], errorPipe[1]);
        spawnError = ::posix_spawn(&pid, claude.c_str(), setup.actions(), setup.attributes(),
                                   argv.data(), envp.data());
    }
    ::close(errorPipe[1]);
    // posix_spawn returns its error number instead of setting errno.
    if (spawnError != 0) {
        ::close(errorPipe[0]);
        throw std::system_error(spawnError, std::generic_category(),
                                environment.displayPath(claude) + ": cannot be started");
    }
    ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
    OutputTail tail;
    const auto status = awaitProgram(pid, errorPipe[0], deadline, tail);
    ::close(errorPipe[0]);
    // Death by a signal fails WIFEXITED and so is reported as a failure too.
    if (status && *status >= 0 && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return;

    auto reason = verbOf(arguments) + " failed: ";
    if (!status) {
        // Counted as a double so that fractions survive: 2500 ms reads "2.5" and 30000 ms reads
        // "30".
        const auto seconds = std::chrono::duration<double>(deadline).count();
        std::ostringstream limit;
        limit << seconds;
        reason += "no answer within " + limit.str() + " seconds";
        if (const auto lines = tail.lastLines(); !lines.empty()) reason += ": " + lines;
    } else {
        reason += tail.lastLines();
    }
    throw ConfigEditError(reason);
}

}  // namespace tovo
