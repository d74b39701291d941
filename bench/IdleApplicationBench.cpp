// The headless application at rest, beside `sleep infinity`: resident memory once settled, and
// context switches over a window while Tovo is off (it should make none: no periodic wakeups).
// Usage: bench_IdleApplicationBench [--seconds N]   (default 60; the goal is judged over 600)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>

#include "ApplicationProcess.h"
#include "support/ProcessStatus.h"

namespace {

using tovo::test::contextSwitches;
using tovo::test::residentKilobytes;

constexpr double goalMegabytes = 5.0;

class SleepInfinity {
public:
    SleepInfinity() {
        char program[] = "/bin/sleep";
        char infinity[] = "infinity";
        char* argv[] = {program, infinity, nullptr};
        ::posix_spawn(&pid_, program, nullptr, nullptr, argv, environ);
    }
    SleepInfinity(const SleepInfinity&) = delete;
    SleepInfinity& operator=(const SleepInfinity&) = delete;
    ~SleepInfinity() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    if (argc == 3 && std::string_view(argv[1]) == "--seconds") seconds = std::atoi(argv[2]);
    if (seconds < 1) {
        std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
        return 2;
    }
    const tovo::bench::ApplicationProcess application;
    const SleepInfinity baseline;
    if (!tovo::ControlClient{application.socketPath()}.isServing()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    // Start-up work (reading the store, the first schedule evaluation) is over by now.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long switchesBefore = contextSwitches(application.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long switches = contextSwitches(application.pid()) - switchesBefore;

    const auto tovoKilobytes = residentKilobytes(application.pid());
    const auto sleepKilobytes = residentKilobytes(baseline.pid());
    if (!tovoKilobytes || !sleepKilobytes) {
        std::fprintf(stderr, "cannot read the resident memory\n");
        return 1;
    }
    const double tovoMegabytes = static_cast<double>(*tovoKilobytes) / 1024;
    const double sleepMegabytes = static_cast<double>(*sleepKilobytes) / 1024;
    std::printf("idle resident memory: tovo %.1f MB, sleep infinity %.1f MB, ratio %.2fx "
                "(goal: at most %.0f MB: %s)\n",
                tovoMegabytes, sleepMegabytes, tovoMegabytes / sleepMegabytes, goalMegabytes,
                tovoMegabytes <= goalMegabytes ? "met" : "missed");
    std::printf("context switches while off over %d s: %ld (goal: none: %s)\n", seconds, switches,
                switches == 0 ? "met" : "missed");
    return 0;
}
