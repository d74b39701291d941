// What an agent pays per prompt for its Tovo hook: the whole `tovo __hook` process, from spawn
// to exit, with the application answering on its socket, beside the cheapest possible process,
// /bin/true, given the same payload.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "linux/platform/LoopThread.h"

extern char** environ;  // NOLINT: POSIX names it so

namespace {

const std::string payload = R"({"hook_event_name":"UserPromptSubmit","session_id":"bench"})";

// Runs program with arguments and the payload on standard input, and waits for it to end.
void runOnce(benchmark::State& state, const std::string& program,
             const std::vector<std::string>& arguments) {
    std::array<int, 2> input{};
    if (pipe(input.data()) != 0) {
        state.SkipWithError("pipe failed");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[0]);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    std::vector<std::string> line{program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : line)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // The payload fits the pipe, so this never waits for the reader; /bin/true may be gone
    // before it is written, which is no failure.
    [[maybe_unused]] const ssize_t written = write(input[1], payload.data(), payload.size());
    close(input[1]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        state.SkipWithError(("running " + program + " failed").c_str());
    }
}

double medianMilliseconds(std::vector<double> milliseconds) {
    if (milliseconds.empty()) return 0;
    const auto middle = milliseconds.begin() + static_cast<long>(milliseconds.size() / 2);
    std::nth_element(milliseconds.begin(), middle, milliseconds.end());
    return *middle;
}

// Runs the hook and /bin/true in turns, so load from elsewhere on the machine weighs on both
// alike, and reports each one's median time and their ratio; medians, because a shared machine
// stalls a few runs far beyond the rest.
void hookBesideTrue(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string tovo = std::string(TOVO_BINARY_DIR) + "/tovo";
    const std::vector<std::string> hookArguments{"__hook", "claude-code", "--pid",
                                                 std::to_string(getpid())};
    const auto milliseconds = [](Clock::duration duration) {
        return std::chrono::duration<double, std::milli>(duration).count();
    };
    std::vector<double> hookTimes;
    std::vector<double> trueTimes;
    for (auto _ : state) {
        const auto start = Clock::now();
        runOnce(state, tovo, hookArguments);
        const auto middle = Clock::now();
        runOnce(state, "/bin/true", {});
        hookTimes.push_back(milliseconds(middle - start));
        trueTimes.push_back(milliseconds(Clock::now() - middle));
    }
    const double hook = medianMilliseconds(hookTimes);
    const double baseline = medianMilliseconds(trueTimes);
    state.counters["hook_ms"] = hook;
    state.counters["true_ms"] = baseline;
    state.counters["ratio"] = baseline > 0 ? hook / baseline : 0;
}

// Keeps the last run's counters for the summary line.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            counters = run.counters;
    }
    benchmark::UserCounters counters;
};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that exits without reading its input
    // The application's side: a real control server answering every request with a status.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tovo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string socketPath = (folder / "control.sock").string();
    tovo::test::ServingThread server(socketPath, [](const tovo::ControlRequest&) {
        return tovo::ControlResponse{tovo::ControlStatus{}};
    });
    try {
        server.start();
    } catch (const tovo::ControlServer::StartError& error) {
        std::fprintf(stderr, "control server not started: %s\n", error.description().c_str());
        return 1;
    }
    setenv("TOVO_CONTROL_SOCKET", socketPath.c_str(), 1);

    benchmark::RegisterBenchmark("tovo __hook beside /bin/true", hookBesideTrue)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3.0);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    server.stop();
    std::filesystem::remove_all(folder);

    if (reporter.counters.contains("ratio")) {
        std::printf("tovo __hook claude-code --pid N: %.3f ms, /bin/true: %.3f ms, ratio %.2fx "
                    "(goal: at most 1.5x)\n",
                    reporter.counters["hook_ms"].value, reporter.counters["true_ms"].value,
                    reporter.counters["ratio"].value);
    }
    benchmark::Shutdown();
    return 0;
}
