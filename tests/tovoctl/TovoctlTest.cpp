// tovoctl as a real child process against a control server on a real socket.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TovoctlProcess.h"
#include "core/agents/AgentIntegration.h"
#include "core/agents/HookFile.h"
#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"
#include "core/control/ControlStatus.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

namespace fs = std::filesystem;

// A stand-in for the application: answers each request line with the status after it.
class ControlServerStandIn {
public:
    explicit ControlServerStandIn(fs::path path) : path_(std::move(path)) {}
    ~ControlServerStandIn() { stop(); }

    void start() {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener_, 8), 0);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the listener is closed, so serve() never polls a descriptor that
    // is gone. It also works when start() never ran: there is no thread to join, listener_ is -1,
    // and removing a missing file does nothing.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        fs::remove(path_);
    }

    // Runs before each answer, with the request; may look at the world as it is then.
    void onRequest(std::function<void(const ControlRequest&)> observe) {
        const std::lock_guard lock(mutex_);
        observe_ = std::move(observe);
    }
    std::vector<ControlRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    // Counts all requests since the server was made, so a caller adds to the count it saw before.
    // Requests that have already arrived satisfy it at once; after ten seconds it gives false.
    bool waitForRequests(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return requests_.size() >= count; });
    }
    ControlStatus status() const {
        const std::lock_guard lock(mutex_);
        return status_;
    }
    void setStatus(ControlStatus status) {
        const std::lock_guard lock(mutex_);
        status_ = std::move(status);
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            // The timeout makes the loop look at stopping_ at least every 50 ms while idle; a poll
            // without one would leave stop() waiting in join for a connection.
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::string line;
            char byte = 0;
            // Reading byte by byte ends exactly at the newline. The client may keep its end open
            // while it waits for the reply, so reading until end of file could block both sides.
            while (::read(connection, &byte, 1) == 1 && byte != '\n')
                line += byte;
            // A probe connects and closes without a word.
            if (!line.empty()) {
                const auto reply = answer(line) + "\n";
                (void)::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(connection);
        }
    }

    // Handles one request line in a fixed order: decode, observe, apply, record, encode. A line
    // that does not decode gets an error and is not recorded, so requests() holds decoded requests
    // only.
    std::string answer(const std::string& line) {
        auto decoded = ControlRequest::decode(line);
        if (!std::holds_alternative<ControlRequest>(decoded)) {
            return ControlResponse{ControlError::invalid("unreadable request")}.encoded();
        }
        const auto request = std::get<ControlRequest>(decoded);
        std::function<void(const ControlRequest&)> observe;
        {
            // The observer is copied under the lock and called outside it, because std::mutex is
            // not recursive: an observer that called status() or requests() with the lock held
            // would deadlock.
            const std::lock_guard lock(mutex_);
            observe = observe_;
        }
        if (observe) observe(request);
        // Applying, recording and notifying share one lock, so a test that wakes in
        // waitForRequests() and then reads status() finds the request already applied.
        const std::lock_guard lock(mutex_);
        apply(request);
        requests_.push_back(request);
        arrived_.notify_all();
        return ControlResponse{status_}.encoded();
    }

    // Requests without a case here, such as a schedule change, leave the status as it was but are
    // still recorded and answered.
    void apply(const ControlRequest& request) {
        if (const auto* on = std::get_if<ControlRequest::TurnOn>(&request.value)) {
            status_.on = true;
            // Copied even when the request has no end, so a plain turn-on clears the end an
            // earlier one set.
            status_.until = on->until;
        }
        if (std::holds_alternative<ControlRequest::TurnOff>(request.value)) status_.on = false;
        if (const auto* hold = std::get_if<ControlRequest::Hold>(&request.value)) {
            // The hold's start is fixed at 1970 rather than read from the clock, which keeps the
            // status the same from run to run.
            status_.holds.push_back(
                {hold->id, hold->agent, hold->pid, dateFromSecondsSince1970(0)});
            status_.on = true;
        }
        if (const auto* release = std::get_if<ControlRequest::Release>(&request.value)) {
            // Removes every hold with this id; an id that nobody holds changes nothing. The on
            // flag stays as it is.
            std::erase_if(status_.holds, [&](const auto& hold) { return hold.id == release->id; });
        }
    }

    fs::path path_;
    int listener_ = -1;
    // Atomic because stop() writes it on the test's thread while serve() reads it without the
    // mutex.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    // Guards requests_, observe_ and status_, which the test and the serving thread share; mutable
    // so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ControlRequest> requests_;
    std::function<void(const ControlRequest&)> observe_;
    ControlStatus status_;
};

class TovoctlTest : public ::testing::Test {
protected:
    // Only makes the server. Until a test calls start(), no socket exists and tovoctl finds nobody
    // to talk to.
    TovoctlTest() { server = std::make_unique<ControlServerStandIn>(folder / "control.sock"); }

    std::vector<std::string> environment() const {
        return {"HOME=" + (folder / "home").string(), "PATH=/usr/bin:/bin",
                "TOVO_CONTROL_SOCKET=" + (folder / "control.sock").string(), "TZ=UTC"};
    }
    Finished run(const std::vector<std::string>& args, const fs::path& program = builtTovoctl()) {
        // wait() returns its result by value, so the temporary Tovoctl may end with this
        // statement.
        return Tovoctl(program, args, environment()).wait();
    }

    // The server, made last, ends before its folder goes.
    const test::TemporaryFolder temporary;
    // Initialised from temporary, so it has to be declared after it.
    const fs::path folder = temporary.path();
    std::unique_ptr<ControlServerStandIn> server;
};

// No server is started, so help and usage errors have to come from tovoctl alone. Help exits with
// 0 and writes to stdout; a usage error exits with 2 and writes to stderr.
TEST_F(TovoctlTest, HelpAndUsage) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                  {"status", "--help"},
                                                                  {"on", "--help"},
                                                                  {"off", "--help"},
                                                                  {"schedule", "--help"},
                                                                  {"run", "--help"},
                                                                  {"agents", "--help"},
                                                                  {"connect", "--help"},
                                                                  {"watch", "--help"},
                                                                  {"disconnect", "-h"}}) {
        const auto finished = run(args);
        EXPECT_EQ(finished.exitStatus, 0) << args[0];
        EXPECT_TRUE(finished.out.starts_with("Usage: tovoctl ")) << finished.out;
        EXPECT_EQ(finished.err, "");
    }
    const auto noVerb = run({});
    EXPECT_EQ(noVerb.exitStatus, 2);
    EXPECT_EQ(noVerb.err, "tovoctl: missing verb\nRun tovoctl --help for the verbs.\n");
    const auto badDays = run({"schedule", "--days", "mon-xyz"});
    EXPECT_EQ(badDays.exitStatus, 2);
    EXPECT_EQ(badDays.err, "tovoctl: --days: not a list of days: mon-xyz\n"
                           "Run tovoctl schedule --help for its options.\n");
    // Aider is not among the nine agents that the agents verb lists, and an unknown name counts as
    // a usage error, hence 2 and not 1.
    EXPECT_EQ(run({"connect", "aider"}).exitStatus, 2);
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(TovoctlTest, WithoutTheApplication) {
    // The verb on is not in this list because it starts the tovo beside it when nobody answers, as
    // OnStartsTovoBesideIt shows.
    for (const auto& verb : {"status", "off"}) {
        const auto finished = run({verb});
        EXPECT_EQ(finished.exitStatus, 1);
        EXPECT_EQ(finished.err, "tovoctl: Tovo is not running\n");
        EXPECT_EQ(finished.out, "");
    }
}

TEST_F(TovoctlTest, StatusShowsTheSummaryAndEachHold) {
    server->start();
    ControlStatus status;
    status.on = true;
    // Days count from Monday as 1, so 1 to 5 print as Mon to Fri.
    status.schedule = {true, {1, 2, 3, 4, 5}, "09:00", "18:00"};
    // 1700000000 is 2023-11-14 22:13:20 UTC and the second start is 3600.5 seconds later; the text
    // drops seconds and fractions, giving 22:13 and 23:13.
    status.holds = {{"claude-code:abc", "claude-code", 4242, dateFromSecondsSince1970(1700000000)},
                    {"tovoctl:77", "tovoctl", 77, dateFromSecondsSince1970(1700003600.5)}};
    server->setStatus(status);

    const auto text = run({"status"});
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_EQ(text.out, "Tovo is on. Held by Claude Code and tovoctl. Scheduled 09:00-18:00 on "
                        "Mon, Tue, Wed, Thu, Fri.\n"
                        "Claude Code, pid 4242, since 2023-11-14 22:13\n"
                        "tovoctl, pid 77, since 2023-11-14 23:13\n");

    const auto json = run({"status", "--json"});
    EXPECT_EQ(json.exitStatus, 0);
    // The JSON form has to match the encoding of the status set on the server, byte for byte, plus
    // a newline.
    EXPECT_EQ(json.out, status.encoded() + "\n");
}

TEST_F(TovoctlTest, SwitchAndSchedule) {
    server->start();
    const auto on = run({"on"});
    EXPECT_EQ(on.exitStatus, 0);
    EXPECT_EQ(on.out, "Tovo is on.\n");
    const auto off = run({"off"});
    EXPECT_EQ(off.out, "Tovo is off.\n");

    const auto schedule =
        run({"schedule", "--enable", "--days", "mon-wed,fri", "--from", "09:30", "--to", "24:00"});
    EXPECT_EQ(schedule.exitStatus, 0) << schedule.err;
    // What the options should turn into: mon-wed,fri becomes 1, 2, 3 and 5; 09:30 is 9 * 60 + 30 =
    // 570 minutes; 24:00 is 1440, the end of the day rather than 00:00 of the same one.
    ScheduleChange change;
    change.enabled = true;
    change.days = std::vector<int>{1, 2, 3, 5};
    change.startMinutes = 570;
    change.endMinutes = 1440;
    // Comparing the whole list also shows that each of the three commands sent exactly one
    // request, in this order.
    EXPECT_EQ(server->requests(),
              (std::vector<ControlRequest>{ControlRequest::turnOn(), ControlRequest::turnOff(),
                                           ControlRequest::setSchedule(change)}));
}

TEST_F(TovoctlTest, OnWithAnEndSendsItsMomentAndShowsIt) {
    server->start();
    const auto now = [] { return secondsSince1970(std::chrono::system_clock::now()); };
    // The child reads the clock somewhere between these two readings, so its end must lie between
    // before + 5400 and after + 5400, 1h30m being 5400 seconds.
    const double before = now();
    const auto forAWhile = run({"on", "--for", "1h30m"});
    const double after = now();
    ASSERT_EQ(forAWhile.exitStatus, 0) << forAWhile.err;
    // The clock reads UTC here, so the end's minutes are those of the moment since 1970.
    const auto until = [&](std::size_t request) {
        // Only for the index of a TurnOn that carries an end: at() and std::get throw for a wrong
        // index or kind, but an absent end is not checked.
        return secondsSince1970(
            *std::get<ControlRequest::TurnOn>(server->requests().at(request).value).until);
    };
    EXPECT_GE(until(0), before + 5400);
    EXPECT_LE(until(0), after + 5400);
    const auto end = static_cast<long long>(until(0));
    char expected[64];
    // An end at 1700005400 gives 23:43. A moment has passed by the time the text is made, and
    // cutting 5399.9 seconds to whole minutes would print 1:29, so the remainder has to be
    // rounded.
    std::snprintf(expected, sizeof expected, "Tovo is on until %02lld:%02lld (1:30 left).\n",
                  end / 3600 % 24, end / 60 % 60);
    EXPECT_EQ(forAWhile.out, expected);

    const auto json = run({"status", "--json"});
    // The end travels from the server through JSON to tovoctl and out again and must come back as
    // the same double. This status request takes index 1 in requests(), which is why the next
    // turn-on is read at index 2.
    EXPECT_EQ(nlohmann::json::parse(json.out)["until"].get<double>(), until(0));

    // Hour 24 means the coming midnight: from 1700000000, day 19675, the end is 19676 * 86400 =
    // 1700006400.
    ASSERT_EQ(run({"on", "--until", "24"}).exitStatus, 0);
    // Whole days since 1970 are exact in a double.
    EXPECT_EQ(until(2), static_cast<double>(static_cast<long long>(after) / 86400 + 1) * 86400.0);
    ASSERT_EQ(run({"on"}).exitStatus, 0);
    EXPECT_EQ(server->requests().back(), ControlRequest::turnOn());
    EXPECT_EQ(run({"status"}).out, "Tovo is on.\n");
}

TEST_F(TovoctlTest, WatchHoldsForTheProcessUnderItsCommandName) {
    server->start();
    // The test watches itself, a process sure to be alive. The hold has to carry the watched
    // process's id, in both its id and its pid, and not that of the tovoctl that asked.
    const auto watched = run({"watch", std::to_string(::getpid())});
    ASSERT_EQ(watched.exitStatus, 0) << watched.err;
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    const auto pid = static_cast<int32_t>(::getpid());
    EXPECT_EQ(server->requests(), std::vector<ControlRequest>{ControlRequest::hold(
                                      "tovoctl:" + std::to_string(pid), name, pid)});

    // The largest 32-bit id parses as a number but lies above the highest id Linux gives out, so
    // no process can have it. That is a failure with 1, while a word that is no number is a usage
    // error with 2.
    const auto missing = run({"watch", "2147483647"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.err, "tovoctl: no process has the id 2147483647\n");
    const auto notAPid = run({"watch", "sleep"});
    EXPECT_EQ(notAPid.exitStatus, 2);
    EXPECT_EQ(notAPid.err, "tovoctl: watch: not a process id: sleep\n"
                           "Run tovoctl watch --help for its options.\n");
    // Still the one hold from the start: neither failed watch sent a request.
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(TovoctlTest, OnStartsTovoBesideIt) {
    // A copy of tovoctl whose `tovo` is a stand-in that notes it was started.
    fs::create_directories(folder / "bin");
    fs::copy_file(builtTovoctl(), folder / "bin/tovoctl");
    // The script leaves its mark in its own folder, found through $0. The temporary stream closes
    // at the end of this statement, so the file is complete and no longer open for writing when it
    // is executed.
    std::ofstream(folder / "bin/tovo") << "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n";
    fs::permissions(folder / "bin/tovo", fs::perms::owner_all);
    // Puts the server up only after the script has run, so the command can succeed only by
    // starting tovo and then trying the socket again. It gives up after 100 steps of 50 ms, about
    // five seconds, and then leaves the server down.
    std::thread starter([&] {
        for (int i = 0; i < 100 && !fs::exists(folder / "bin/started"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (fs::exists(folder / "bin/started")) server->start();
    });
    const auto on = run({"on"}, folder / "bin/tovoctl");
    // Joined before the checks, because the thread uses the fixture and start() must have finished
    // before requests are read or the server is stopped.
    starter.join();
    EXPECT_EQ(on.exitStatus, 0) << on.err;
    EXPECT_EQ(on.out, "Tovo is on.\n");
    // One request in all: connections made only to see whether the server is up send no line and
    // are not recorded.
    EXPECT_EQ(server->requests(), std::vector<ControlRequest>{ControlRequest::turnOn()});
}

TEST_F(TovoctlTest, RunHoldsOnTheCommandsOwnProcess) {
    server->start();
    const auto marker = folder / "ran";
    std::vector<bool> ranWhenAsked;
    // Runs on the server's thread before the reply goes out. A marker that exists at that point
    // would mean the command had begun without waiting for its hold to be granted.
    server->onRequest([&](const ControlRequest&) { ranWhenAsked.push_back(fs::exists(marker)); });

    // The command writes its own process id: the one the hold names.
    Tovoctl tovoctl(builtTovoctl(),
                    {"run", "--", "sh", "-c", "echo $$ > \"$0\"; exit 3", marker.string()},
                    environment());
    // The object is kept, unlike in run(), because its pid is needed after the wait; pid() still
    // gives it then.
    const auto finished = tovoctl.wait();
    EXPECT_EQ(finished.exitStatus, 3);
    EXPECT_EQ(finished.err, "");
    const auto id = "tovoctl:" + std::to_string(tovoctl.pid());
    // A single hold and no release: tovoctl becomes the command by exec, as the equal process ids
    // below show, so nothing of it is left afterwards to send one.
    EXPECT_EQ(server->requests(),
              (std::vector<ControlRequest>{ControlRequest::hold(id, "tovoctl", tovoctl.pid())}));
    // The call to requests() above takes the mutex that the serving thread took after observing,
    // so its write to this vector is complete before it is read here.
    EXPECT_EQ(ranWhenAsked, std::vector<bool>{false});
    std::ifstream written(marker);
    pid_t commandPid = 0;
    written >> commandPid;
    EXPECT_EQ(commandPid, tovoctl.pid());
}

TEST_F(TovoctlTest, RunLeavesEverySignalToTheCommand) {
    server->start();
    // Signals that used to end tovoctl and leave the command running without a hold.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGQUIT, SIGWINCH}) {
        // The server and its list last for the whole loop, so each turn waits for one more request
        // than it found: 1, then 2, and so on.
        const auto before = server->requests().size();
        // One file for each signal, or the file from an earlier turn would pass for this one's.
        const auto ready = folder / ("ready-" + std::to_string(signal));
        // The command reports each signal it gets and ends on the second one.
        Tovoctl tovoctl(builtTovoctl(),
                        {"run", "--", "sh", "-c",
                         "n=0; trap 'n=$((n+1)); echo got $n' " + std::to_string(signal) +
                             "; touch \"$0\"; while [ $n -lt 2 ]; do sleep 0.05; done; exit 7",
                         ready.string()},
                        environment());
        ASSERT_TRUE(server->waitForRequests(before + 1));
        // The hold arrives before the command runs, so it does not tell that the trap is set. The
        // script touches the file only after its trap; a signal sent sooner could end the shell by
        // default. The wait is at most 200 * 20 ms, four seconds.
        for (int i = 0; i < 200 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(ready)) << signal;
        ::kill(tovoctl.pid(), signal);
        // Two pending signals of the same kind merge into one, and the shell runs its trap only
        // between its 0.05 second sleeps. The pause lets the first be counted before the second is
        // sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(tovoctl.pid(), signal);
        const auto finished = tovoctl.wait();
        EXPECT_EQ(finished.exitStatus, 7) << signal;
        EXPECT_EQ(finished.out, "got 1\ngot 2\n") << signal;
    }

    // A command that a signal ends ends tovoctl's process the same way.
    const auto killedItself = run({"run", "sh", "-c", "kill -KILL $$"});
    // wait() gives 1009 only when the process itself died by the signal. A tovoctl that stayed as
    // parent and passed the death on as an exit status would give a number below 256.
    EXPECT_EQ(killedItself.exitStatus, 1000 + SIGKILL);
}

TEST_F(TovoctlTest, RunReportsACommandThatCannotStart) {
    server->start();
    const auto missing = run({"run", "no-such-command-here", "x"});
    // The shell's convention: 127 for a command that is not found, 126 for one that is found but
    // cannot be executed.
    EXPECT_EQ(missing.exitStatus, 127);
    EXPECT_EQ(missing.err, "tovoctl: no-such-command-here: No such file or directory\n");
    EXPECT_TRUE(server->status().holds.empty());

    fs::create_directories(folder / "plain");
    // A file made by a stream gets no execute permission, which is what makes this start fail.
    std::ofstream(folder / "plain/not-executable") << "#!/bin/sh\n";
    const auto notRunnable = run({"run", (folder / "plain/not-executable").string()});
    EXPECT_EQ(notRunnable.exitStatus, 126);
    EXPECT_TRUE(server->status().holds.empty());
}

TEST_F(TovoctlTest, RunRunsTheCommandWithoutTovoAndSaysSo) {
    // A copy of tovoctl beside no tovo: nothing answers and nothing can be started.
    fs::create_directories(folder / "bin");
    // The built tovoctl has the real tovo beside it and could start that; the copy in an empty
    // folder cannot.
    fs::copy_file(builtTovoctl(), folder / "bin/tovoctl");
    const auto marker = folder / "ran";
    const auto unheld =
        run({"run", "sh", "-c", "touch \"$0\"; exit 5", marker.string()}, folder / "bin/tovoctl");
    // The command still runs and its own status, 5, comes through; the missing hold shows only as
    // a warning on stderr.
    EXPECT_EQ(unheld.exitStatus, 5);
    EXPECT_EQ(unheld.err, "tovoctl: Tovo is not running; the computer is not being kept awake "
                          "while the command runs\n");
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(TovoctlTest, AgentsConnectAndDisconnect) {
    const auto home = folder / "home";
    // With only these two folders in the home, Codex and Cursor count as installed and the other
    // seven do not.
    fs::create_directories(home / ".codex");
    fs::create_directories(home / ".cursor");
    std::ofstream(home / ".cursor/hooks.json") << "{ not json";

    const auto list = run({"agents"});
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_EQ(list.out, "Claude Code: Not installed\nCodex: Not connected\n"
                        "Cursor: ~/.cursor/hooks.json: not valid JSON\nPi: Not installed\n"
                        "Gemini CLI: Not installed\nopencode: Not installed\n"
                        "Copilot CLI: Not installed\nQwen Code: Not installed\n"
                        "Kilo Code: Not installed\n");

    // Names match without regard to case, and both forms work: the short one, as in CODEX and
    // KILO, and the displayed one, as in claude code.
    const auto connected = run({"connect", "CODEX"});
    EXPECT_EQ(connected.exitStatus, 0) << connected.err;
    EXPECT_EQ(connected.out, "Codex: Connected\nCodex runs new hooks only after you have "
                             "reviewed and trusted them with /hooks in Codex.\n");
    // Every entry names tovo beside tovoctl.
    const auto tovo = (fs::path(TOVO_BINARY_DIR) / "tovo").string();
    std::ifstream hooks(home / ".codex/hooks.json");
    const std::string written((std::istreambuf_iterator<char>(hooks)), {});
    EXPECT_EQ(hookState(AgentIntegration::named(AgentID::codex), written, tovo),
              ConfigState::current());

    const auto json = run({"agents", "--json"});
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 9u);
    // Rows keep the order of the text list, so Codex is at 1 and Cursor at 2. The comparison is
    // exact: a reason appears on the blocked row and must be absent from the connected one.
    EXPECT_EQ(rows[1],
              (nlohmann::json{{"agent", "codex"}, {"name", "Codex"}, {"status", "Connected"}}));
    EXPECT_EQ(rows[2], (nlohmann::json{{"agent", "cursor"},
                                       {"name", "Cursor"},
                                       {"status", "~/.cursor/hooks.json: not valid JSON"},
                                       {"reason", "~/.cursor/hooks.json: not valid JSON"}}));

    const auto blocked = run({"connect", "cursor"});
    EXPECT_EQ(blocked.exitStatus, 1);
    EXPECT_EQ(blocked.err, "tovoctl: ~/.cursor/hooks.json: not valid JSON\n");

    // Connecting works even for an agent listed as not installed, and creates the file it needs in
    // the home.
    const auto byName = run({"connect", "claude code"});
    EXPECT_EQ(byName.out, "Claude Code: Connected\n");
    EXPECT_TRUE(fs::exists(home / ".claude.json"));

    const auto kilo = run({"connect", "KILO"});
    EXPECT_EQ(kilo.out, "Kilo Code: Connected\n");
    EXPECT_TRUE(fs::exists(home / ".config/kilo/plugins/tovo.js"));
    EXPECT_EQ(run({"disconnect", "kilo code"}).out, "Kilo Code: Not connected\n");
    EXPECT_FALSE(fs::exists(home / ".config/kilo/plugins/tovo.js"));

    const auto disconnected = run({"disconnect", "codex"});
    EXPECT_EQ(disconnected.exitStatus, 0);
    EXPECT_EQ(disconnected.out, "Codex: Not connected\n");
    EXPECT_TRUE(server->requests().empty());
}

// A config.toml where Tovo's block would leave a file Codex cannot load, or one that Codex
// cannot load already, is left exactly as it was, with the reason and what to do.
TEST_F(TovoctlTest, CodexConfigsTovoCannotEditAreLeftAlone) {
    const auto home = folder / "home";
    fs::create_directories(home / ".codex");
    const auto tovo = (fs::path(TOVO_BINARY_DIR) / "tovo").string();
    struct Case {
        std::string config;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"mcp_servers = { context7 = { command = \"npx\" } }\n",
         "mcp_servers is an inline table: add tovo = { command = \"" + tovo +
             "\", args = [\"__mcp\"] } to it by hand"},
        {"[mcp_servers.'tovo']\ncommand = \"/usr/bin/other\"\n",
         "another MCP server is already named tovo"},
        {"model = \"o3\"\n[profiles.fast\nmodel = \"mini\"\n", "not valid TOML at line 2"},
    };
    for (const auto& [config, reason] : cases) {
        // Opening the stream truncates the file, so each case replaces the last. Binary mode on
        // both sides keeps the comparison below exact to the byte.
        std::ofstream(home / ".codex/config.toml", std::ios::binary) << config;
        const auto refused = run({"connect", "codex"});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, "tovoctl: ~/.codex/config.toml: " + reason + "\n");
        std::ifstream file(home / ".codex/config.toml", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), {}), config);
        // A refusal must come before anything is written, or Codex would be left half connected,
        // with hooks but no server entry.
        EXPECT_FALSE(fs::exists(home / ".codex/hooks.json"));
    }
}

}  // namespace
}  // namespace tovo
