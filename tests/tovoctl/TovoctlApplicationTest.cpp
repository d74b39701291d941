// tovoctl against the real application: `on` starts the built tovo headless, and every verb
// then goes through its real control socket.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TovoctlProcess.h"
#include "core/time/Date.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process serving a Unix socket, from the peer's credentials.
pid_t serverOf(const fs::path& socketPath) {
    // The result stays 0 when nothing accepts the connection, which callers read as no application
    // running.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    pid_t pid = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ucred credentials{};
        socklen_t length = sizeof credentials;
        // For a connecting Unix socket, Linux reports the credentials of the process that called
        // listen, so no message has to be exchanged.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) {
            pid = credentials.pid;
        }
    }
    ::close(fd);
    return pid;
}

// Gives each test its own home, data and configuration folders, so it starts with no application
// running and default settings. Tests start the application through tovoctl, and TearDown finds it
// again by its socket.
class TovoctlWithTheApplication : public ::testing::Test {
protected:
    void SetUp() override {
        // A keep-awake child that needs no logind: it runs the waiter it is given.
        fs::create_directories(folder / "bin");
        // The script drops leading arguments that begin with two dashes and then becomes the rest:
        // given --a=b sleep 5 it execs sleep 5. exec keeps the process id, so a signal to the
        // child reaches the waiter itself.
        std::ofstream(folder / "bin/systemd-inhibit")
            << "#!/bin/sh\nwhile [ \"${1#--}\" != \"$1\" ]; do shift; done\nexec \"$@\"\n";
        fs::permissions(folder / "bin/systemd-inhibit", fs::perms::owner_all);
    }
    void TearDown() override {
        // The application was started detached, so it is no child of ours: end it by its pid.
        const pid_t application = serverOf(socketPath());
        // kill treats 0 as the caller's whole process group and negative ids as groups too, so
        // neither may get through.
        if (application <= 0) return;
        ::kill(application, SIGTERM);
        // Signal 0 just probes whether the process exists. This waits up to about five seconds, so
        // that the application can finish before the folder it writes to is removed.
        for (int attempt = 0; attempt < 250 && ::kill(application, 0) == 0; ++attempt) {
            std::this_thread::sleep_for(20ms);
        }
    }

    // Must lie under the XDG_DATA_HOME that environment sets, since tovoctl is given no socket
    // path of its own.
    fs::path socketPath() const { return folder / "data/Tovo/control.sock"; }
    std::vector<std::string> environment() const {
        // Nothing listens at this address, so bus connections fail instead of reaching the session
        // of whoever runs the tests.
        const auto noBus = "unix:path=" + (folder / "no-bus").string();
        return {"HOME=" + folder.path().string(),
                "XDG_DATA_HOME=" + (folder / "data").string(),
                "XDG_CONFIG_HOME=" + (folder / "config").string(),
                "PATH=" + (folder / "bin").string() + ":/usr/bin:/bin",
                "DBUS_SESSION_BUS_ADDRESS=" + noBus,
                "DBUS_SYSTEM_BUS_ADDRESS=" + noBus,
                "TZ=UTC"};
    }
    Finished run(const std::vector<std::string>& args) {
        return Tovoctl(builtTovoctl(), args, environment()).wait();
    }
    // Asks for the status until it reads `summary`, for at most ten seconds.
    bool statusBecomes(const std::string& summary) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            // The newline makes this match the whole first line: "Tovo is on." does not match
            // while the line still reads "Tovo is on. Held by tovoctl."
            if (run({"status"}).out.starts_with(summary + "\n")) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    test::TemporaryFolder folder;
};

// The steps share one application and build on each other, so their order matters.
TEST_F(TovoctlWithTheApplication, EveryVerbReachesIt) {
    const auto notRunning = run({"status"});
    EXPECT_EQ(notRunning.exitStatus, 1);
    EXPECT_EQ(notRunning.err, "tovoctl: Tovo is not running\n");

    const auto on = run({"on"});
    // Stops the test here on failure, as the later steps need the running application.
    ASSERT_EQ(on.exitStatus, 0) << on.err;
    EXPECT_EQ(on.out, "Tovo is on.\n");
    EXPECT_GT(serverOf(socketPath()), 0);

    // The command itself asks for the status, so it sees its own hold.
    const auto held =
        run({"run", "--", "sh", "-c", "\"$0\" status; exit 4", builtTovoctl().string()});
    // sh takes the argument after its script as $0, so the inner status call runs the built
    // tovoctl. The 4 is the shell's own exit code, passed on by run.
    EXPECT_EQ(held.exitStatus, 4) << held.err;
    EXPECT_TRUE(held.out.starts_with("Tovo is on. Held by tovoctl.\ntovoctl, pid ")) << held.out;
    // The hold named the command's process, so it ends with it without a word from tovoctl.
    EXPECT_TRUE(statusBecomes("Tovo is on."));

    const auto off = run({"off"});
    EXPECT_EQ(off.out, "Tovo is off.\n");

    const auto schedule =
        run({"schedule", "--enable", "--days", "mon-fri", "--from", "09:00", "--to", "18:00"});
    EXPECT_EQ(schedule.exitStatus, 0) << schedule.err;
    EXPECT_NE(schedule.out.find("Scheduled 09:00-18:00 on Mon, Tue, Wed, Thu, Fri."),
              std::string::npos)
        << schedule.out;

    // The application's own checks come back as errors.
    const auto refused = run({"schedule", "--from", "09:10"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(refused.err.starts_with("tovoctl: ")) << refused.err;

    const auto json = run({"status", "--json"});
    ASSERT_EQ(json.exitStatus, 0);
    const auto status = nlohmann::json::parse(json.out);
    EXPECT_EQ(status["holds"], nlohmann::json::array());
    // Days count from Sunday as 0, so Monday to Friday is 1 to 5.
    EXPECT_EQ(status["schedule"]["days"], (nlohmann::json{1, 2, 3, 4, 5}));
    // Still the earlier start: the refused change to 09:10 left the schedule as it was.
    EXPECT_EQ(status["schedule"]["start"], "09:00");
}

TEST_F(TovoctlWithTheApplication, OnForAWhileTurnsOffAgainByItself) {
    // Taken before the command, so the end moment cannot be earlier than this plus 2 s; the upper
    // bound below reads the clock afterwards.
    const double before = secondsSince1970(std::chrono::system_clock::now());
    const auto on = run({"on", "--for", "2s"});
    ASSERT_EQ(on.exitStatus, 0) << on.err;
    EXPECT_TRUE(on.out.starts_with("Tovo is on until ")) << on.out;
    // Part of the first second is gone by the time the answer is made, leaving one whole second to
    // show.
    EXPECT_TRUE(on.out.ends_with(" (0:01 left).\n")) << on.out;

    const auto json = run({"status", "--json"});
    // With exceptions turned off, bad JSON gives a discarded value without an "until", so the
    // assertion below prints the raw output.
    const auto status = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(status.contains("until")) << json.out;
    EXPECT_GE(status["until"].get<double>(), before + 2);
    EXPECT_LE(status["until"].get<double>(),
              secondsSince1970(std::chrono::system_clock::now()) + 2);

    EXPECT_TRUE(statusBecomes("Tovo is off."));
    // The key is absent once the time is up, not null.
    EXPECT_FALSE(nlohmann::json::parse(run({"status", "--json"}).out).contains("until"));
}

TEST_F(TovoctlWithTheApplication, WatchHoldsWhileAProcessRuns) {
    pid_t sleeper = 0;
    const char* argv[] = {"sleep", "1", nullptr};
    ASSERT_EQ(
        ::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Nothing has started the application in this test yet, so watch has to do that as well.
    const auto watched = run({"watch", std::to_string(sleeper)});
    ASSERT_EQ(watched.exitStatus, 0) << watched.err;
    EXPECT_EQ(watched.out, "Tovo is on. Held by sleep.\n");
    EXPECT_TRUE(run({"status"}).out.find("sleep, pid " + std::to_string(sleeper)) !=
                std::string::npos);

    // The sleeper is this test's child and keeps its process id after exiting until it is reaped
    // here.
    int exitStatus = 0;
    ::waitpid(sleeper, &exitStatus, 0);
    EXPECT_TRUE(statusBecomes("Tovo is off."));

    // The largest 32-bit signed number: it parses as a process id but lies above what Linux hands
    // out.
    const auto missing = run({"watch", "2147483647"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.err, "tovoctl: no process has the id 2147483647\n");
}

}  // namespace
}  // namespace tovo
