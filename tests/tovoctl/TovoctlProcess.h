/*
 * Starts a built program with a given argument list and environment, collects its two output
 * streams and reports how it ended. The constructor spawns the child and starts one reader thread
 * for each stream; wait() reaps the child, joins both readers and returns a Finished. Call wait()
 * once for each process; the destructor does it after a SIGKILL when nobody has.
 */
#pragma once

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tovo {

// The built program, with the built `tovo` beside it.
inline std::filesystem::path builtTovoctl() {
    return std::filesystem::path(TOVO_BINARY_DIR) / "tovoctl";
}

struct Finished {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// One tovoctl process with its output collected.
class Tovoctl {
public:
    Tovoctl(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::vector<std::string>& environment) {
        int out[2];
        int err[2];
        // Close-on-exec keeps the four pipe ends from leaking into children; the dup2 copies at 1
        // and 2 do not carry the flag and stay open.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (auto& arg : argv)
            argp.push_back(arg.data());
        argp.push_back(nullptr);
        auto variables = environment;
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // The write ends are closed here by now, so a reader meets end of file once the child side
        // has closed its own. With one thread for each pipe, a child that fills one of them is not
        // stuck while the other is read.
        outReader_ = std::thread([this, fd = out[0]] { readAll(fd, out_); });
        errReader_ = std::thread([this, fd = err[0]] { readAll(fd, err_); });
    }
    ~Tovoctl() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    pid_t pid() const { return pid_; }

    Finished wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        outReader_.join();
        errReader_.join();
        // An exit status lies in 0 to 255, so a death by signal cannot be mistaken for one:
        // SIGKILL, signal 9, gives 1009.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status), out_, err_};
    }

private:
    static void readAll(int fd, std::string& text) {
        char chunk[4096];
        for (ssize_t count; (count = ::read(fd, chunk, sizeof chunk)) > 0;) {
            text.append(chunk, static_cast<std::size_t>(count));
        }
        ::close(fd);
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string out_;
    std::string err_;
    std::thread outReader_;
    std::thread errReader_;
};

}  // namespace tovo
