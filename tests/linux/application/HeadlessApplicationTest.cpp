// The application role reached by the hook command, the MCP command and the control client.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "HeadlessApplicationFixture.h"
#include "core/holds/HoldTable.h"
#include "core/model/HistoryStore.h"
#include "linux/platform/StallingClient.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;

TEST_F(HeadlessApplication, AgentsHoldItThroughTheHookCommandAndTheStoreSurvivesSIGTERM) {
    start();
    struct stat socketInfo {};
    ASSERT_EQ(stat(socketPath.c_str(), &socketInfo), 0);
    EXPECT_EQ(socketInfo.st_mode & 0777, 0600);
    EXPECT_FALSE(status().on);

    EXPECT_EQ(hook("UserPromptSubmit", getpid()).exitStatus, 0);
    const auto held = status();
    EXPECT_TRUE(held.on);
    ASSERT_EQ(held.holds.size(), 1U);
    EXPECT_EQ(held.holds[0].id, "claude-code:s1");
    EXPECT_EQ(held.holds[0].agent, "claude-code");
    EXPECT_EQ(held.holds[0].pid, getpid());

    EXPECT_EQ(hook("Stop", getpid()).exitStatus, 0);
    const auto released = status();
    EXPECT_FALSE(released.on);
    EXPECT_TRUE(released.holds.empty());

    EXPECT_EQ(terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    std::ifstream store(storePath);
    const std::string text((std::istreambuf_iterator<char>(store)), {});
    EXPECT_NE(text.find(R"("sessionCount":1)"), std::string::npos) << text;
}

TEST_F(HeadlessApplication, AHoldEndsWhenItsProcessExits) {
    start();
    const pid_t agent = fork();
    if (agent == 0) {
        pause();
        _exit(0);
    }
    EXPECT_EQ(hook("UserPromptSubmit", agent).exitStatus, 0);
    EXPECT_EQ(status().holds.size(), 1U);
    kill(agent, SIGKILL);
    waitpid(agent, nullptr, 0);
    bool ended = false;
    for (int attempt = 0; attempt < 100 && !ended; ++attempt) {
        std::this_thread::sleep_for(20ms);
        ended = status().holds.empty();
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(status().on);
}

TEST_F(HeadlessApplication, StalledClientsKeepNoOneWaitingAndAreCutAfterASecond) {
    start();
    std::vector<std::unique_ptr<test::StallingClient>> stalled;
    for (int silent = 0; silent < 10; ++silent)
        stalled.push_back(std::make_unique<test::StallingClient>(socketPath, 0ms));
    auto dribbling = std::make_unique<test::StallingClient>(socketPath, 900ms);
    std::this_thread::sleep_for(100ms);  // the application has taken them all by now

    // The hook command and tovoctl wait a second; a server that served the stalled first
    // would answer neither.
    const auto start = std::chrono::steady_clock::now();
    // Gives "no reply" when the second passes.
    const auto reply = ControlClient{socketPath}.send(ControlRequest::status(), Seconds{1});
    const auto* response = std::get_if<ControlResponse>(&reply);
    ASSERT_NE(response, nullptr);
    EXPECT_TRUE(std::holds_alternative<ControlStatus>(response->result));
    const auto statusTook = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(hook("UserPromptSubmit", getpid()).exitStatus, 0);
    const auto held = status();
    ASSERT_EQ(held.holds.size(), 1U);
    EXPECT_EQ(held.holds[0].pid, getpid());
    std::printf("status beside 11 stalled connections: %.2f ms\n",
                std::chrono::duration<double, std::milli>(statusTook).count());
    EXPECT_LT(statusTook, 500ms);  // loose: waiting for a stalled client would take seconds

    const auto [received, after] = dribbling->cut();
    EXPECT_EQ(received, "");
    EXPECT_GE(after, 900ms);
    EXPECT_LT(after, 1500ms);
    EXPECT_EQ(terminate(), 0);
}

// Agents that wait until they are killed.
class Agents {
public:
    explicit Agents(std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            const pid_t agent = fork();
            if (agent == 0) {
                pause();
                _exit(0);
            }
            pids.push_back(agent);
        }
    }
    ~Agents() { killAll(); }
    void killAll() {
        for (const pid_t agent : pids) {
            kill(agent, SIGKILL);
            waitpid(agent, nullptr, 0);
        }
        pids.clear();
    }
    std::vector<pid_t> pids;
};

ControlResponse holdFor(const std::string& socketPath, const std::string& id, pid_t pid) {
    auto reply = ControlClient{socketPath}.send(ControlRequest::hold(id, "codex", pid), Seconds{2});
    if (auto* response = std::get_if<ControlResponse>(&reply)) return std::move(*response);
    return ControlResponse{std::get<ControlError>(reply)};
}

TEST_F(HeadlessApplication, HoldsStayWithinTheBoundAndEachEndsWithItsProcess) {
    start();
    Agents agents(HoldTable::mostHolds + 1);
    for (std::size_t index = 0; index < HoldTable::mostHolds; ++index) {
        const auto response =
            holdFor(socketPath, "codex:" + std::to_string(index), agents.pids[index]);
        ASSERT_TRUE(std::holds_alternative<ControlStatus>(response.result)) << index;
    }
    EXPECT_EQ(
        holdFor(socketPath, "codex:more", agents.pids.back()),
        ControlResponse{ControlError::invalid("too many holds: Tovo takes at most 50 at a time")});

    // At the bound every request still gets its whole reply.
    EXPECT_EQ(status().holds.size(), HoldTable::mostHolds);
    EXPECT_FALSE(send(ControlRequest::turnOff()).on);
    EXPECT_EQ(send(ControlRequest::release("codex:0")).holds.size(), HoldTable::mostHolds - 1);

    agents.killAll();
    bool ended = false;
    for (int attempt = 0; attempt < 250 && !ended; ++attempt) {
        std::this_thread::sleep_for(20ms);
        ended = status().holds.empty();
    }
    EXPECT_TRUE(ended);
}

TEST_F(HeadlessApplication, AHoldWhoseProcessCannotBeWatchedIsRefused) {
    start();
    // On already, so that a hold starts no keep-awake child that would need descriptors too.
    EXPECT_TRUE(send(ControlRequest::turnOn()).on);
    // Two descriptors more than the application has open: one for a connection, one for a
    // pidfd, and then the next pidfd fails.
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(application) + "/fd")) {
        ++open;
    }
    const rlimit limit{open + 2, open + 2};
    ASSERT_EQ(prlimit(application, RLIMIT_NOFILE, &limit, nullptr), 0);

    Agents agents(4);
    std::size_t accepted = 0;
    std::size_t refused = 0;
    for (std::size_t index = 0; index < agents.pids.size(); ++index) {
        const pid_t pid = agents.pids[index];
        const auto response = holdFor(socketPath, "codex:" + std::to_string(index), pid);
        if (std::holds_alternative<ControlStatus>(response.result)) {
            ++accepted;
        } else {
            ++refused;
            EXPECT_EQ(response, ControlResponse{ControlError::invalid(
                                    "cannot watch process " + std::to_string(pid) +
                                    ", so its hold could not end with it")});
        }
    }
    EXPECT_GE(accepted, 1U);
    EXPECT_GE(refused, 1U);
    EXPECT_EQ(status().holds.size(), accepted);

    agents.killAll();
    bool ended = false;
    for (int attempt = 0; attempt < 250 && !ended; ++attempt) {
        std::this_thread::sleep_for(20ms);
        ended = status().holds.empty();
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(terminate(), 0);
}

TEST_F(HeadlessApplication, ASecondHeadlessInstanceSaysWhyAndExits) {
    start();
    const std::string why =
        "tovo: Tovo is already running as process " + std::to_string(application) + "\n";
    const auto second = testing::runProgram(testing::tovoExecutable(), {}, "", environment);
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.errors.find(why), std::string::npos) << second.errors;

    // Without its socket, while it cannot make it again, the first one is still the one.
    ASSERT_EQ(kill(application, SIGSTOP), 0);
    std::filesystem::remove(socketPath);
    const auto third = testing::runProgram(testing::tovoExecutable(), {}, "", environment);
    EXPECT_EQ(third.exitStatus, 1);
    EXPECT_NE(third.errors.find(why), std::string::npos) << third.errors;
    ASSERT_EQ(kill(application, SIGCONT), 0);

    for (int attempt = 0; attempt < 100 && !ControlClient{socketPath}.isServing(); ++attempt) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(ControlClient{socketPath}.isServing());
    EXPECT_EQ(terminate(), 0);
}

// The processes whose environment names this test's HOME: the application that the MCP
// command started detached, which the test did not spawn itself.
std::vector<pid_t> processesWithHome(const std::filesystem::path& home) {
    std::vector<pid_t> found;
    const std::string wanted = "HOME=" + home.string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ(entry.path() / "environ");
        const std::string text((std::istreambuf_iterator<char>(environ)), {});
        if (text.find(wanted + '\0') != std::string::npos && std::stoi(name) != getpid()) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

TEST_F(HeadlessApplication, AnMCPHoldStartsTheApplicationWhenItIsNotRunning) {
    const std::string call =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tovo_hold"}})";
    const auto run =
        testing::runProgram(testing::tovoExecutable(), {"__mcp"}, call + "\n", environment);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find(R"(\"on\":true)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(R"("isError":false)"), std::string::npos) << run.output;
    ASSERT_TRUE(ControlClient{socketPath}.isServing());
    EXPECT_EQ(status().holds.size(), 1U);

    for (const pid_t started : processesWithHome(folder.path()))
        kill(started, SIGTERM);
    for (int attempt = 0; attempt < 100 && ControlClient{socketPath}.isServing(); ++attempt) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(ControlClient{socketPath}.isServing());
}

// The tovo processes of this test's HOME: the application, and any other that was started.
std::vector<pid_t> tovoProcessesWithHome(const std::filesystem::path& home) {
    std::vector<pid_t> found;
    for (const pid_t pid : processesWithHome(home)) {
        std::error_code error;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe == std::filesystem::canonical(testing::tovoExecutable())) {
            found.push_back(pid);
        }
    }
    return found;
}

testing::ProgramRun tovoctl(const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment) {
    return testing::runProgram(std::string(TOVO_BINARY_DIR) + "/tovoctl", arguments, "",
                               environment);
}

// Removing or replacing the socket file, or the data folder, once left a Tovo that kept the
// machine awake and that nobody could reach, and the next `tovoctl on` started a second one.
TEST_F(HeadlessApplication, TheSameTovoAnswersWhenItsFilesAreRemovedOrReplaced) {
    start();
    ASSERT_TRUE(send(ControlRequest::turnOn()).on);
    const auto dataFolder = storePath.parent_path();
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"socket removed", [&] { std::filesystem::remove(socketPath); }},
        {"socket replaced by a file",
         [&] {
             std::filesystem::remove(socketPath);
             std::ofstream(socketPath) << "not a socket";
         }},
        {"socket replaced by another's",
         [&] {
             // A socket that nothing serves, renamed over Tovo's.
             const auto other = folder / "other.sock";
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", other.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
             std::filesystem::rename(other, socketPath);
         }},
        // Tovo makes its files again while rm is at work, so rm may find the folder not empty.
        {"data folder removed",
         [&] {
             std::error_code ignored;
             std::filesystem::remove_all(dataFolder, ignored);
         }},
        {"data folder moved away", [&] { std::filesystem::rename(dataFolder, folder / "old"); }},
    };
    for (const auto& [name, damage] : cases) {
        damage();
        const auto status = tovoctl({"status"}, environment);
        EXPECT_EQ(status.exitStatus, 0) << name << ": " << status.errors;
        EXPECT_EQ(status.output, "Tovo is on.\n") << name;
        const auto off = tovoctl({"off"}, environment);
        EXPECT_EQ(off.output, "Tovo is off.\n") << name << ": " << off.errors;
        const auto on = tovoctl({"on"}, environment);
        EXPECT_EQ(on.output, "Tovo is on.\n") << name << ": " << on.errors;
        EXPECT_EQ(tovoProcessesWithHome(folder.path()), std::vector<pid_t>{application}) << name;
        std::filesystem::remove_all(folder / "old");
    }
    EXPECT_EQ(terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(socketPath));
}

// A Tovo that holds its lock but cannot answer (stopped here) is named, and no second one starts.
TEST_F(HeadlessApplication, ClientsNameATovoThatDoesNotAnswer) {
    start();
    ASSERT_EQ(kill(application, SIGSTOP), 0);
    std::filesystem::remove(socketPath);
    const std::string why =
        "Tovo is running as process " + std::to_string(application) + " but does not answer";
    for (const char* verb : {"status", "on"}) {
        const auto run = tovoctl({verb}, environment);
        EXPECT_EQ(run.exitStatus, 1) << verb;
        EXPECT_EQ(run.errors, "tovoctl: " + why + "\n") << verb;
    }
    const std::string call =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tovo_hold"}})";
    const auto mcp =
        testing::runProgram(testing::tovoExecutable(), {"__mcp"}, call + "\n", environment);
    EXPECT_NE(mcp.output.find(why), std::string::npos) << mcp.output;
    EXPECT_EQ(tovoProcessesWithHome(folder.path()), std::vector<pid_t>{application});

    ASSERT_EQ(kill(application, SIGCONT), 0);
    const auto status = tovoctl({"status"}, environment);
    EXPECT_EQ(status.output, "Tovo is off.\n") << status.errors;
    EXPECT_EQ(terminate(), 0);
}

// Polls condition every 20 ms; false when limit passes first.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    for (auto waited = 0ms; waited < limit; waited += 20ms) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// A closed SSH session hangs up on a headless Tovo; it ends as orderly as on SIGTERM.
TEST_F(HeadlessApplication, SIGHUPSavesTheStoreAndRemovesTheSocket) {
    start();
    ASSERT_TRUE(send(ControlRequest::turnOn()).on);
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(terminate(SIGHUP), 0);
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    const auto history = decodeStore(storefile::read(storePath).contents.value_or("")).history;
    ASSERT_TRUE(history);
    EXPECT_EQ(history->sessionCount, 1);
    // Only the save on the way out holds the session's time.
    EXPECT_GE(history->allTimeTotal().count(), 1.0);
    EXPECT_GE(history->lastSessionDuration.count(), 1.0);
}

TEST_F(HeadlessApplication, AKilledKeepAwakeChildIsSaidAndStartedAgain) {
    start();
    ASSERT_TRUE(send(ControlRequest::turnOn()).on);
    EXPECT_EQ(status().keepAwakeFailure, std::nullopt);
    const auto before = children();
    ASSERT_EQ(before.size(), 1U);
    ASSERT_EQ(kill(before[0], SIGKILL), 0);

    const std::string killed = "systemd-inhibit was killed by signal 9 (Killed)";
    EXPECT_TRUE(waitFor([&] { return status().keepAwakeFailure == killed; }, 2000ms));
    EXPECT_TRUE(status().on);
    // Started again after a second, and trusted once it has run a while.
    ASSERT_TRUE(waitFor([&] { return !status().keepAwakeFailure; }, 8000ms));
    const auto after = children();
    ASSERT_EQ(after.size(), 1U);
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(terminate(), 0);
}

// The real systemd-inhibit, where there is no system bus to reach logind on.
TEST_F(HeadlessApplication, WithoutASystemBusTovoctlSaysWhyTheMachineIsNotHeld) {
    environment["PATH"] = "/usr/bin:/bin";
    start();
    ASSERT_TRUE(send(ControlRequest::turnOn()).on);
    const std::string reason =
        "systemd-inhibit: Failed to connect to bus: No such file or directory";
    ASSERT_TRUE(waitFor([&] { return status().keepAwakeFailure == reason; }, 3000ms))
        << status().keepAwakeFailure.value_or("no failure");

    const auto shown =
        testing::runProgram(std::string(TOVO_BINARY_DIR) + "/tovoctl", {"status"}, "", environment);
    EXPECT_EQ(shown.output, "Tovo is on, but cannot keep this computer awake: " + reason + ".\n");
    EXPECT_EQ(terminate(), 0);
    // What the child said went to the log, not onto the application's terminal.
    EXPECT_EQ(errorsWritten().find("Failed to connect"), std::string::npos) << errorsWritten();
}

}  // namespace
}  // namespace tovo
