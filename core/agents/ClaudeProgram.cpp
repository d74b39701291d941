#include "core/agents/ClaudeProgram.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
    variables["PATH"] = path + "/usr/bin:/bin";
    return variables;
}

std::string trimmed(const std::string& text) {
    constexpr const char* blank = " \t\n\r\v\f";
    const auto begin = text.find_first_not_of(blank);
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
        posix_spawn_file_actions_adddup2(&actions_, errorPipeWrite, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions_, errorPipeRead);

        // The child starts with default signal handling whatever its parent set up.
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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

std::string readAll(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0)
            text.append(chunk, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            return text;
    }
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

void runClaude(const AgentEnvironment& environment, const std::filesystem::path& claude,
               const std::vector<std::string>& arguments) {
    std::vector<std::string> argumentTexts{claude.string()};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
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
    if (spawnError != 0) {
        ::close(errorPipe[0]);
        throw std::system_error(spawnError, std::generic_category(),
                                environment.displayPath(claude) + ": cannot be started");
    }
    // Read to the end first: a program that writes much to its error output would otherwise
    // block on the full pipe while we wait for it.
    const auto errorOutput = readAll(errorPipe[0]);
    ::close(errorPipe[0]);
    const int status = waitForExit(pid);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;

    std::string reason = "claude";
    for (std::size_t i = 0; i < 2 && i < arguments.size(); ++i)
        reason += " " + arguments[i];
    throw ConfigEditError(reason + " failed: " + trimmed(repairedUTF8(errorOutput)));
}

}  // namespace tovo
