// The headless application at rest, beside `sleep infinity`: resident memory once settled, and
// context switches over a window while Tovo is off (it should make none: no periodic wakeups).
// Then Tovo on, holding its block through the real systemd-inhibit (python-dbusmock's logind on
// a private system bus), beside `systemd-inhibit ... sleep infinity` on the same bus: context
// switches of each whole process tree over the same window.
// Usage: bench_IdleApplicationBench [--seconds N]   (default 60; the goal is judged over 600)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <variant>
#include <vector>

#include "ApplicationProcess.h"
#include "linux/services/ServiceTesting.h"
#include "support/ProcessStatus.h"

namespace {

using tovo::test::contextSwitches;
using tovo::test::processTree;
using tovo::test::residentKilobytes;
using tovo::testing::ChildProcess;
using tovo::testing::MockService;
using tovo::testing::PrivateBus;

constexpr double goalMegabytes = 5.0;

// The baseline for resident memory: a process that does nothing but wait, alive as long as the
// object.
class SleepInfinity {
public:
    SleepInfinity() {
        // Arrays rather than literals, because argv takes pointers to writable characters.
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

// Returns 0 once both results are printed, whether or not the goals are met, and 1 if the
// application or the memory figures cannot be had. The application's home is removed on return,
// before measureOn makes one under the same name.
int measureOff(int seconds) {
    const tovo::bench::ApplicationProcess application;
    const SleepInfinity baseline;
    if (!tovo::ControlClient{application.socketPath()}.isServing()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    // Start-up work (reading the store, the first schedule evaluation) is over by now.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The counter runs from the start of the process, so the window's count is the difference of
    // two readings: 40 before and 43 after means 3 switches.
    const long switchesBefore = contextSwitches(application.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long switches = contextSwitches(application.pid()) - switchesBefore;

    const auto tovoKilobytes = residentKilobytes(application.pid());
    const auto sleepKilobytes = residentKilobytes(baseline.pid());
    // Either value can be missing, and both are dereferenced below.
    if (!tovoKilobytes || !sleepKilobytes) {
        std::fprintf(stderr, "cannot read the resident memory\n");
        return 1;
    }
    // Kilobytes to megabytes by 1024: 4608 becomes 4.5, which is within the goal of 5.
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

// Switches of each process of a tree over the window, and their sum.
struct TreeSwitches {
    // In the order of the tree it was counted from, so index i belongs to the process at index i
    // there.
    std::vector<long> each;
    long total = 0;
};

// The tree must be the same list that both earlier readings were taken from, because eachBefore is
// matched to it by position. A process that starts during the window is not in the list and is not
// counted on its own.
TreeSwitches countOver(const std::vector<pid_t>& tree, long before, std::vector<long> eachBefore) {
    TreeSwitches counted;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        counted.each.push_back(contextSwitches(tree[i]) - eachBefore[i]);
    }
    // Comes from its own reading of the tree set against before, not from adding up the entries
    // above.
    counted.total = tovo::test::contextSwitches(tree) - before;
    return counted;
}

std::vector<long> eachOf(const std::vector<pid_t>& tree) {
    std::vector<long> each;
    for (const pid_t pid : tree)
        each.push_back(contextSwitches(pid));
    return each;
}

// Puts tovo and the plain systemd-inhibit on one private bus and counts both over the same window.
// Each step that fails ends the measurement with 1, so no figures are printed for a block that was
// not held.
int measureOn(int seconds) {
    // Optionals let the two be built inside the try and still live to the end of the function.
    // They are declared before the application and the baseline, so they are destroyed after them
    // and the bus outlasts its users.
    std::optional<PrivateBus> bus;
    std::optional<MockService> logind;
    try {
        bus.emplace(PrivateBus::Kind::system);
        logind.emplace(MockService::fromTemplate(*bus, "logind", "", "org.freedesktop.login1",
                                                 "/org/freedesktop/login1"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot measure while on: %s\n", error.what());
        return 1;
    }
    const tovo::bench::ApplicationProcess application(bus->address());
    const tovo::ControlClient client{application.socketPath()};
    const auto reply = client.send(tovo::ControlRequest::turnOn(), tovo::Seconds{2});
    // The reply may hold something other than a response, and the response something other than a
    // status; either case gives a null pointer. Both pointers look into reply, which has to stay
    // alive while they are used.
    const auto* response = std::get_if<tovo::ControlResponse>(&reply);
    const auto* status =
        response == nullptr ? nullptr : std::get_if<tovo::ControlStatus>(&response->result);
    if (status == nullptr || !status->on) {
        std::fprintf(stderr, "the application did not turn on\n");
        return 1;
    }
    // The bus's address is in this process's environment while it runs.
    ChildProcess baseline({"systemd-inhibit", "--what=idle:sleep", "--who=Baseline",
                           "--why=Baseline", "--mode=block", "sleep", "infinity"});
    // Looks every 10 ms until the mocked logind lists exactly three inhibitors. Counting any
    // earlier would take in the work of acquiring them.
    const bool held = tovo::testing::waitUntil(
        [&] { return tovo::testing::listInhibitors(*logind).size() == 3; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    if (!held) {
        std::fprintf(stderr, "the blocks were not taken\n");
        return 1;
    }
    // Lets start-up activity die down, as in the measurement while off.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // Taken after the blocks are held, so that the helper processes already exist and are in the
    // lists.
    const auto tovoTree = processTree(application.pid());
    const auto baselineTree = processTree(baseline.pid());
    const long tovoBefore = tovo::test::contextSwitches(tovoTree);
    const long baselineBefore = tovo::test::contextSwitches(baselineTree);
    // Read after the totals and just before the window, in the order of tovoTree, as countOver
    // requires.
    const auto tovoEach = eachOf(tovoTree);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto tovoCounted = countOver(tovoTree, tovoBefore, tovoEach);
    const long baselineSwitches = tovo::test::contextSwitches(baselineTree) - baselineBefore;

    long children = 0;
    // Starts at 1 because entry 0 is the application itself, printed separately. Entries of 2, 0
    // and 1 give tovo 2 and its children 1, which misses the goal.
    for (std::size_t i = 1; i < tovoCounted.each.size(); ++i)
        children += tovoCounted.each[i];
    // The goal also asks for a tree of exactly three processes, since a keep-awake child that is
    // gone would make no switches either.
    std::printf("context switches while on over %d s: tovo's tree of %zu processes %ld (tovo "
                "%ld, systemd-inhibit and its waiter %ld); systemd-inhibit ... sleep infinity "
                "%ld (goal: none from the keep-awake child: %s)\n",
                seconds, tovoTree.size(), tovoCounted.total, tovoCounted.each.at(0), children,
                baselineSwitches, tovoTree.size() == 3 && children == 0 ? "met" : "missed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    // Text that is not a number becomes 0 and ends in the usage message below. With any other
    // arguments the default of 60 stays.
    if (argc == 3 && std::string_view(argv[1]) == "--seconds") seconds = std::atoi(argv[2]);
    if (seconds < 1) {
        std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
        return 2;
    }
    // Both measurements run even if the first fails, one after the other, each with its own
    // window, so the program takes more than twice the given seconds. The exit code is the first
    // failure's.
    const int off = measureOff(seconds);
    const int on = measureOn(seconds);
    return off != 0 ? off : on;
}
