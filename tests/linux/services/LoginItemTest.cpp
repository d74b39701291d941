/*
 * Tests the XDG autostart entry that makes tovo start at login: where it goes, how the
 * executable's path is escaped in it, and when it counts as enabled. The fixture points
 * XDG_CONFIG_HOME into a temporary folder, so registering, reading the status and unregistering
 * all act on one file there. Helpers read that file back, pass it to desktop-file-validate, or run
 * the work where the folder cannot be written.
 */
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ServiceTesting.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

using test::TemporaryFolder;
using Status = LoginItemService::Status;

// A file that cannot be opened gives an empty string, not an error, so a missing entry shows up as
// a failed comparison.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::string execLine(const std::string& entry) {
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind from position 0 tests for the prefix only, and the first match wins: "Exec=tovo"
        // gives "tovo". The escapes are left as they stand in the file.
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    }
    return {};
}

// desktop-file-validate's verdict on path: its output, empty when the entry is valid.
std::string validate(const std::filesystem::path& path) {
    // The single quotes protect spaces in the path but would end at a quote within it, so path
    // must not contain one. Errors are merged into the output, because the output is the verdict.
    const std::string command = "desktop-file-validate '" + path.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    // A tool that cannot be started or that fails silently would otherwise look like a valid
    // entry. Output with exit status 0, such as a warning, is also returned and fails the test.
    if (status != 0 && output.empty()) output = "desktop-file-validate failed to run";
    return output;
}

class LoginItemTest : public ::testing::Test {
protected:
    Environment environment() const {
        return {{"HOME", (home.path()).string()},
                {"XDG_CONFIG_HOME", (home.path() / "config").string()}};
    }
    std::filesystem::path entry() const {
        return home.path() / "config" / "autostart" / "tovo.desktop";
    }

    TemporaryFolder home;
};

TEST_F(LoginItemTest, EntryPathFollowsXdgConfigHome) {
    const std::string someone = "/home/someone";
    EXPECT_EQ(XdgAutostartLoginItem::entryPath({{"HOME", someone}, {"XDG_CONFIG_HOME", "/cfg"}}),
              "/cfg/autostart/tovo.desktop");
    // Unset, empty and relative values are ignored, as XDG says.
    for (const std::string configHome : {"", "relative/config"}) {
        EXPECT_EQ(
            XdgAutostartLoginItem::entryPath({{"HOME", someone}, {"XDG_CONFIG_HOME", configHome}}),
            "/home/someone/.config/autostart/tovo.desktop");
    }
    EXPECT_EQ(XdgAutostartLoginItem::entryPath({{"HOME", someone}}),
              "/home/someone/.config/autostart/tovo.desktop");
}

TEST_F(LoginItemTest, RegisteringWritesAValidEntryWhoseExecNamesTovo) {
    struct Case {
        std::string executable;
        std::string exec;
    };
    // A space or a shell character puts the whole path in quotes. A percent sign is doubled
    // without quotes, since a single one starts a field code in Exec, and UTF-8 bytes pass through
    // unchanged.
    const std::vector<Case> cases = {
        {"/usr/bin/tovo", "/usr/bin/tovo"},
        {"/opt/My Apps/tovo", R"("/opt/My Apps/tovo")"},
        // Inside quotes ", `, $ and \ take a backslash; the string escape then doubles every
        // backslash, so a literal one is written as four.
        {R"(/opt/a"b`c$d\e/tovo)", R"("/opt/a\\"b\\`c\\$d\\\\e/tovo")"},
        {"/opt/it's (new)/tovo", R"("/opt/it's (new)/tovo")"},
        {"/opt/100%/tovo", "/opt/100%%/tovo"},
        {"/opt/caf\xC3\xA9/tovo", "/opt/caf\xC3\xA9/tovo"},
    };
    // The environment is the same for each case, so each registration after the first replaces an
    // existing entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        XdgAutostartLoginItem item(environment(), c.executable);
        ASSERT_EQ(item.registerItem(), std::nullopt);
        const std::string text = readFile(entry());
        EXPECT_EQ(execLine(text), c.exec);
        EXPECT_EQ(validate(entry()), "");
        EXPECT_EQ(item.status(), Status::enabled);
    }
}

TEST_F(LoginItemTest, UnregisteringRemovesTheEntryAndIsHarmlessWithoutOne) {
    XdgAutostartLoginItem item(environment(), "/usr/bin/tovo");
    EXPECT_EQ(item.status(), Status::notRegistered);
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(item.status(), Status::notRegistered);
    // With the entry already gone, unregistering again still reports success.
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    // No temporary file stays behind.
    EXPECT_TRUE(std::filesystem::is_empty(entry().parent_path()));
}

TEST_F(LoginItemTest, AnEntrySwitchedOffByTheDesktopCountsAsNotRegistered) {
    struct Case {
        std::string body;
        Status status;
    };
    // Either key is enough to switch the entry off: Hidden=true, also with spaces around the
    // equals sign, or X-GNOME-Autostart-enabled=false.
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nType=Application\nExec=tovo\nHidden=true\n", Status::notRegistered},
        {"[Desktop Entry]\nExec=tovo\nX-GNOME-Autostart-enabled=false\n", Status::notRegistered},
        {"[Desktop Entry]\nExec=tovo\nHidden = true\n", Status::notRegistered},
        {"[Desktop Entry]\nExec=tovo\nHidden=false\nX-GNOME-Autostart-enabled=true\n",
         Status::enabled},
        // Keys of another group do not switch the entry off.
        {"[Desktop Entry]\nExec=tovo\n[Desktop Action x]\nHidden=true\n", Status::enabled},
    };
    XdgAutostartLoginItem item(environment(), "/usr/bin/tovo");
    std::filesystem::create_directories(entry().parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The temporary stream closes at the end of the statement, so status() reads a complete
        // file. Opening it also cuts off the previous case's text.
        std::ofstream(entry()) << c.body;
        EXPECT_EQ(item.status(), c.status);
    }
}

TEST_F(LoginItemTest, APathThatNoEntryCanHoldIsRefusedWithoutWritingAnything) {
    // The first path is not absolute. The second holds the byte FF, which cannot occur in UTF-8.
    for (const std::string executable : {"relative/tovo", "/opt/\xFF/tovo"}) {
        XdgAutostartLoginItem item(environment(), executable);
        const auto error = item.registerItem();
        ASSERT_TRUE(error.has_value());
        // The message must name the path, so that a user can tell what was refused.
        EXPECT_NE(error->find(executable), std::string::npos) << *error;
        EXPECT_FALSE(std::filesystem::exists(entry()));
    }
}

// Runs work in a child whose view of folder is a read-only mount (as root, where permissions
// do not stop writes) or with folder's write permission removed; gives back what work returned.
std::string withReadOnlyFolder(const std::filesystem::path& folder,
                               const std::function<std::string()>& work) {
    if (::geteuid() != 0) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        std::string result = work();
        // Write permission is given back, as the temporary folder could not be cleaned up
        // otherwise.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        return result;
    }
    // The child has its own copy of memory, so its result has to come back through a pipe.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        // The order matters. A private mount namespace comes first, then propagation is switched
        // off so that the parent does not see the mounts. Binding the folder onto itself makes it
        // a mount point, which can then be remounted read-only. The first step that fails skips
        // the rest.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
                0) {
            result = "cannot mount read-only";
        } else {
            result = work();
        }
        // The child then leaves by _exit, which skips the exit handlers and buffered output it
        // inherited from the test process.
        [[maybe_unused]] const auto written = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    ssize_t count = 0;
    // read gives 0 once all copies of the write end are closed, which is why the parent closed its
    // own before this loop. Reading comes before waitpid, so a child with a long result cannot
    // block on a full pipe.
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

TEST_F(LoginItemTest, AReadOnlyFolderGivesTheSystemsErrorAndKeepsTheEntryAsItWas) {
    std::filesystem::create_directories(entry().parent_path());
    const std::string previous = "[Desktop Entry]\nType=Application\nName=Tovo\nExec=/old/tovo\n";
    std::ofstream(entry()) << previous;

    // Each call gets its own read-only view, and for root its own child process, so the item is
    // built inside the work.
    const std::string registerError = withReadOnlyFolder(entry().parent_path(), [&] {
        XdgAutostartLoginItem item(environment(), "/usr/bin/tovo");
        return item.registerItem().value_or("no error");
    });
    const std::string unregisterError = withReadOnlyFolder(entry().parent_path(), [&] {
        XdgAutostartLoginItem item(environment(), "/usr/bin/tovo");
        return item.unregisterItem().value_or("no error");
    });
    // Root in a container may lack the right to mount; the test cannot say anything there.
    if (registerError == "cannot mount read-only") GTEST_SKIP() << registerError;

    // Root meets the read-only mount, other users the missing write permission, and the system
    // words the two differently.
    const std::string denied = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    EXPECT_NE(registerError.find(denied), std::string::npos) << registerError;
    EXPECT_NE(registerError.find(entry().parent_path().string()), std::string::npos);
    EXPECT_NE(unregisterError.find(denied), std::string::npos) << unregisterError;
    EXPECT_EQ(readFile(entry()), previous);
    // A count of 1 means that the old entry is the only file: the failed attempts left no
    // temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry().parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace tovo
