// Sequential status round trips through the control client: to the server in this process, to
// the real headless application, and beside them a bare Unix-socket exchange of the same bytes
// (connect, one line each way, close), with a server thread in this process as the goal's
// measure, and with the same server in a process of its own, like the application.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "ApplicationProcess.h"
#include "core/control/ControlClient.h"
#include "core/platform/FileDescriptor.h"
#include "linux/platform/LoopThread.h"

namespace {

using namespace tovo;
using Clock = std::chrono::steady_clock;

// Both goals are held against the slower of the two tovo medians, in process and to the
// application.
constexpr double goalPerSecond = 20000;
// Of a bare exchange's rate in the same run.
constexpr double goalRatio = 0.7;

// Has a schedule and one hold so that the reply is of a realistic length. The in-process server
// and the bare servers all answer with this status, which keeps their bytes alike.
ControlStatus typicalStatus() {
    ControlStatus status;
    status.on = true;
    status.schedule = {true, {1, 2, 3, 4, 5}, "09:00", "18:00"};
    status.holds.push_back({"claude-code:6f1c2d0e-5b7a-4c1e-9a43-1f2e3d4c5b6a", "claude-code",
                            41234, dateFromSecondsSince1970(1781012345.125)});
    return status;
}

// The pid keeps benchmark runs at the same time apart, and the name keeps the servers within one
// run apart.
std::string socketPathIn(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("tovo-bench-" + std::to_string(::getpid()) + "-" + name + ".sock"))
        .string();
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the array, and the zeroed structure supplies the
    // terminating null.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// Returns the text before the first newline, which may arrive over several reads. End of file or
// an error returns what has come so far, so an empty result can also mean that the peer closed
// without sending. Bytes after the newline are dropped; that loses nothing here because a
// connection carries one line each way.
std::string readLine(int fd) {
    std::string line;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) return line;
        const std::string_view chunk(buffer, static_cast<std::size_t>(count));
        if (const auto end = chunk.find('\n'); end != std::string_view::npos) {
            line.append(chunk.substr(0, end));
            return line;
        }
        line.append(chunk);
    }
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, so the loop goes on from the offset reached.
        // MSG_NOSIGNAL makes a peer that has closed show up as an error here instead of a SIGPIPE
        // that would end the process.
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

// Answers each connection's line with the reply line and closes, with no checks, no decoding
// and no hop to another thread.
class BareEchoServer {
public:
    // Removes a socket file left at the path first, because bind fails on an existing one. The
    // socket is listening before the constructor returns, so a client may connect at once, even
    // before the thread reaches accept.
    BareEchoServer(const std::string& path, std::string reply)
        : path_(path), reply_(std::move(reply)) {
        ::unlink(path.c_str());
        const sockaddr_un address = addressOf(path);
        ::bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listening_.get(), 16);
        // Started last, when the socket is ready and the members that serve() reads are set.
        thread_ = std::thread([this] { serve(); });
    }
    ~BareEchoServer() {
        // Must be set before the poke: a thread woken first could find it still false, go back
        // into accept and leave the join below waiting.
        stopping_ = true;
        {
            // One last connection wakes accept(); it closes unanswered.
            const FileDescriptor poke(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const sockaddr_un address = addressOf(path_);
            ::connect(poke.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
        thread_.join();
        ::unlink(path_.c_str());
    }

private:
    // Handles one connection at a time on this thread. The descriptor closes at the end of each
    // pass, also on continue, so a client without an answer sees end of file rather than waiting.
    void serve() {
        while (!stopping_) {
            const FileDescriptor connection(
                ::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection) continue;
            if (readLine(connection.get()).empty()) continue;
            writeAll(connection.get(), reply_);
        }
    }

    std::string path_;
    std::string reply_;
    // Opened by the member initializer, so it exists before the constructor's body binds it.
    FileDescriptor listening_{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    // Atomic because the destroying thread writes it while the serving thread reads it.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Works from the caller's own wall-clock time: 30000 iterations in 1.5 s give 20000 per second.
// Call it after the loop, when the iteration count is complete.
void reportRate(benchmark::State& state, Clock::duration elapsed) {
    state.counters["round_trips_per_second"] =
        static_cast<double>(state.iterations()) / std::chrono::duration<double>(elapsed).count();
}

// Prints as usual and keeps the median rate of each benchmark's repetitions.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    MedianKeeper() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // Single repetitions carry no aggregate name, and the mean and deviation carry others,
            // so just the median row passes.
            if (run.aggregate_name != "median") continue;
            const auto counter = run.counters.find("round_trips_per_second");
            if (counter != run.counters.end()) {
                // The function name is the bare C++ name, without the suffixes for time and
                // repetitions that the printed name has, so main can look it up by that.
                medians[run.run_name.function_name] = counter->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void tovoRoundTrip(benchmark::State& state) {
    const std::string path = socketPathIn("tovo");
    // The status is built once and kept in the handler, so a request pays for answering but not
    // for making up the data.
    test::ServingThread server(path, [status = typicalStatus()](const ControlRequest&) {
        return ControlResponse{status};
    });
    server.start();
    const ControlClient client{path};
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.send(ControlRequest::status(), Seconds{1.0}));
    }
    reportRate(state, Clock::now() - start);
}

void applicationRoundTrip(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count, and
    // each call starts and stops an application of its own. That happens outside the timed loop.
    const bench::ApplicationProcess application;
    const ControlClient client{application.socketPath()};
    // The constructor also returns when its wait runs out; without this check the loop would time
    // failed sends.
    if (!client.isServing()) {
        state.SkipWithError("the application did not start");
        return;
    }
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.send(ControlRequest::status(), Seconds{1.0}));
    }
    reportRate(state, Clock::now() - start);
}

std::string bareReply() {
    // The newline belongs to the reply because the bare server sends the string as it is, and
    // readLine on the client's side waits for it.
    return ControlResponse{typicalStatus()}.encoded() + "\n";
}

void bareExchanges(benchmark::State& state, const std::string& path) {
    const std::string request = ControlRequest::status().encoded() + "\n";
    const sockaddr_un address = addressOf(path);
    const auto start = Clock::now();
    // A new connection per iteration; its descriptor closes at the end of the body, so connecting
    // and closing are both in the measured time. The request and the address are prepared before
    // the clock starts.
    for (auto _ : state) {
        const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        writeAll(fd.get(), request);
        benchmark::DoNotOptimize(readLine(fd.get()));
    }
    reportRate(state, Clock::now() - start);
}

void bareSocketEcho(benchmark::State& state) {
    const std::string path = socketPathIn("bare");
    const BareEchoServer server(path, bareReply());
    bareExchanges(state, path);
}

constexpr const char* serveBareFlag = "--serve-bare-echo";

// This program again, serving the bare exchange until SIGTERM.
class BareEchoProcess {
public:
    explicit BareEchoProcess(const std::string& path) {
        // Names the running binary itself, wherever it is installed. The strings are local copies
        // because argv needs writable characters.
        std::string program = "/proc/self/exe";
        std::string flag = serveBareFlag;
        std::string socket = path;
        char* argv[] = {program.data(), flag.data(), socket.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            // A failed spawn leaves the pid unspecified; -1 makes the destructor and serves() pass
            // over it.
            pid_ = -1;
        }
    }
    BareEchoProcess(const BareEchoProcess&) = delete;
    BareEchoProcess& operator=(const BareEchoProcess&) = delete;
    ~BareEchoProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Tries for about five seconds, 500 times with 10 ms between, and gives up at once if the
    // spawn failed.
    bool serves(const std::string& path) const {
        const ControlClient client{path};
        for (int attempt = 0; pid_ > 0 && attempt < 500; ++attempt) {
            if (client.isServing()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

void bareSocketEchoAcrossProcesses(benchmark::State& state) {
    const std::string path = socketPathIn("bare-process");
    const BareEchoProcess server(path);
    if (!server.serves(path)) {
        state.SkipWithError("the bare server did not start");
        return;
    }
    bareExchanges(state, path);
}

// Real time, because the client sleeps while the server works and its CPU time would leave that
// out. The five repetitions are what the median is taken from.
BENCHMARK(tovoRoundTrip)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(applicationRoundTrip)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(bareSocketEcho)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(bareSocketEchoAcrossProcesses)->UseRealTime()->MinTime(1.0)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // Comes before the benchmark library sees the arguments, since the flag is not one of its own
    // and would be rejected as unrecognized.
    if (argc == 3 && std::string(argv[1]) == serveBareFlag) {
        const BareEchoServer server(argv[2], bareReply());
        ::pause();  // until SIGTERM
        return 0;
    }
    std::vector<char*> arguments(argv, argv + argc);
    // Mixes the repetitions of the different benchmarks, so that a slow spell of the machine does
    // not fall on one of them alone and bend the ratios.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Placed directly after the program's name, ahead of the user's flags, so that a setting given
    // on the command line is parsed later and wins.
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    MedianKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark that was filtered out or skipped has no median; the lookup then yields 0 and the
    // checks below leave out the summary, which also avoids dividing by zero.
    const double tovo = reporter.medians["tovoRoundTrip"];
    const double application = reporter.medians["applicationRoundTrip"];
    const double bare = reporter.medians["bareSocketEcho"];
    const double bareAcross = reporter.medians["bareSocketEchoAcrossProcesses"];
    // With 24000 in process, 21000 to the application and 28000 bare, the ratios are 0.86 and
    // 0.75; the slower one, 21000, meets both the rate and the 0.7.
    if (tovo > 0 && application > 0 && bare > 0) {
        std::printf("control round trips: in process %.0f/s, to the application %.0f/s (goal "
                    "%.0f/s: %s); bare socket exchange: %.0f/s; ratios to bare: %.2f, %.2f "
                    "(goal %.1f: %s) (medians of the repetitions)\n",
                    tovo, application, goalPerSecond,
                    std::min(tovo, application) >= goalPerSecond ? "met" : "missed", bare,
                    tovo / bare, application / bare, goalRatio,
                    std::min(tovo, application) / bare >= goalRatio ? "met" : "missed");
    }
    // Not the goal's measure: how much of the application's gap is the switch between
    // processes, which a bare exchange between two processes pays as well.
    if (application > 0 && bareAcross > 0) {
        std::printf("bare socket exchange with another process: %.0f/s; the application's ratio "
                    "to it: %.2f\n",
                    bareAcross, application / bareAcross);
    }
    return 0;
}
