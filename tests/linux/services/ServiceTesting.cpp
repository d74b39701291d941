/*
 * Gives tests a private D-Bus daemon and python-dbusmock services as child processes, and scripts
 * and inspects those services over separate sd-bus connections. PrivateBus starts the daemon,
 * reads the address it prints and exports it; a MockService made afterwards launches a mock that
 * finds the bus through that variable, and waits until its name is owned. The bus must therefore
 * exist before its services and outlive them. Calls to a mock block until it answers, while the
 * connection under test moves only when pump runs, usually as the step of waitUntil.
 */
#include "ServiceTesting.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

namespace tovo::testing {

// Runs arguments[0], looked up in PATH, with its standard output on a pipe; the list must not be
// empty. A failed pipe or fork throws, but a failed exec happens in the child and shows only as
// the end of its output.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of programs started later. The copy that dup2 puts on
    // standard output does not carry the flag, so it survives the exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // Taken before the fork, so that the child has something to compare its parent with.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // A test program that crashes takes its services with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that.
        if (::getppid() != parent) ::_exit(127);
        // The loop's tests block SIGTERM for the loop to take it; the service must not inherit
        // that.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // With the write end closed on this side, a read reports the end of output once the child's
    // side is closed too, which readLine relies on.
    output_ = pipeFds[0];
    if (pid_ < 0) throw std::runtime_error("cannot start " + arguments[0]);
}

ChildProcess::~ChildProcess() {
    terminate();
    if (output_ >= 0) ::close(output_);
}

// Asks with SIGTERM, polls for up to 5 seconds, then forces the end with SIGKILL. The child is
// also reaped, so it is gone when this returns.
void ChildProcess::terminate() {
    // Makes a second call harmless, as when stop is followed by the destructor. It also keeps -1
    // away from kill, which would take it to mean every process it may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // waitpid gives 0 only while the child still runs; its id or an error ends the loop.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
}

// The limit covers the whole call, not each poll. Nothing is returned on timeout, on a read error
// or at the end of output; an unfinished last line then stays in the buffer.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // One read may bring several lines or part of one. From "a\nb" this returns "a" and keeps
        // "b" for the next call. Looking here first also serves a buffered line when no time is
        // left.
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd readable{output_, POLLIN, 0};
        // A timeout or an interrupting signal goes back to the deadline check, which decides
        // whether to go on.
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t count = ::read(output_, chunk, sizeof chunk);
        if (count <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(count));
    }
}

namespace {

const char* addressVariable(PrivateBus::Kind kind) {
    return kind == PrivateBus::Kind::system ? "DBUS_SYSTEM_BUS_ADDRESS"
                                            : "DBUS_SESSION_BUS_ADDRESS";
}

// Takes the address explicitly instead of from the environment. The caller owns the returned
// connection.
sd_bus* connectTo(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) throw std::runtime_error("sd_bus_new failed");
    sd_bus_set_address(bus, address.c_str());
    // Makes sd-bus say hello to the daemon and get a unique name, without which the daemon would
    // not route its messages.
    sd_bus_set_bus_client(bus, 1);
    if (sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        throw std::runtime_error("cannot connect to " + address);
    }
    return bus;
}

// A failed call counts as no owner, so a caller that polls simply tries again.
bool nameHasOwner(sd_bus* bus, const std::string& name) {
    sd_bus_error error{};  // all null, as SD_BUS_ERROR_NULL, which is C syntax
    sd_bus_message* reply = nullptr;
    // sd-bus stores a D-Bus boolean in an int; a C++ bool would be too small for it.
    int owned = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                           name.c_str()) >= 0) {
        sd_bus_message_read(reply, "b", &owned);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return owned != 0;
}

void sleepBriefly() {
    std::this_thread::sleep_for(20ms);
}

// Consumes exactly one variant and gives its value as text: 1234 of type u becomes "1234". Types
// other than s, u and b give "?".
std::string variantText(sd_bus_message* message) {
    char type = 0;
    const char* contents = nullptr;
    sd_bus_message_peek_type(message, &type, &contents);
    sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents);
    std::string text = "?";
    switch (contents[0]) {
    case 's': {
        const char* value = nullptr;
        sd_bus_message_read_basic(message, 's', &value);
        // The pointer refers to memory inside the message, so the text is copied.
        text = value;
        break;
    }
    case 'u': {
        uint32_t value = 0;
        sd_bus_message_read_basic(message, 'u', &value);
        text = std::to_string(value);
        break;
    }
    case 'b': {
        int value = 0;
        sd_bus_message_read_basic(message, 'b', &value);
        text = value ? "true" : "false";
        break;
    }
    default:
        // The value has to be consumed even when it is not shown, because a container can be left
        // only at its end.
        sd_bus_message_skip(message, contents);
    }
    sd_bus_message_exit_container(message);
    return text;
}

}  // namespace

// Both kinds use the same configuration; the kind only decides which environment variable carries
// the address.
PrivateBus::PrivateBus(Kind kind) : kind_(kind) {
    const auto config = folder_.path() / "bus.conf";
    // The socket is created in the temporary folder, and the policy lets anyone own any name, so a
    // mock can pose as a system service without special rights.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << folder_.path().string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    // With --nofork the daemon stays the direct child that terminate can signal, and
    // --print-address=1 sends the address to the pipe.
    daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(),
                                             "--nofork", "--nopidfile", "--print-address=1"});
    const auto address = daemon_->readLine(5000ms);
    if (!address) throw std::runtime_error("dbus-daemon gave no address");
    address_ = *address;
    ::setenv(addressVariable(kind_), address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
    ::unsetenv(addressVariable(kind_));
}

MockService::MockService(const PrivateBus& bus, std::vector<std::string> arguments,
                         std::string name, std::string path)
    : name_(std::move(name)), path_(std::move(path)) {
    bus_ = connectTo(bus.address());
    process_ = std::make_unique<ChildProcess>(arguments);
    // Python needs time to start, so the name is polled every 20 ms for up to 10 seconds. Once it
    // is owned, calls can be addressed to it.
    const bool started = waitUntil([&] { return nameHasOwner(bus_, name_); }, sleepBriefly, 10s);
    if (!started) throw std::runtime_error("python-dbusmock did not take " + name_);
}

// The name and path are not passed to the process, since the template sets its own. They serve for
// the wait and for later calls, so they must match the template's.
MockService MockService::fromTemplate(const PrivateBus& bus, const std::string& templateName,
                                      const std::string& parameters, const std::string& name,
                                      const std::string& path) {
    std::vector<std::string> arguments{"/usr/bin/python3", "-m",         "dbusmock",  "-l",
                                       "/dev/null",        "--template", templateName};
    if (!parameters.empty()) {
        arguments.push_back("-p");
        arguments.push_back(parameters);
    }
    return MockService(bus, arguments, name, path);
}

MockService MockService::bare(const PrivateBus& bus, const std::string& name,
                              const std::string& path, const std::string& interface) {
    std::vector<std::string> arguments{"/usr/bin/python3", "-m", "dbusmock", "-l", "/dev/null"};
    // dbusmock uses the session bus unless told otherwise, so the flag has to follow the kind of
    // bus.
    if (bus.kind() == PrivateBus::Kind::system) arguments.push_back("--system");
    arguments.insert(arguments.end(), {name, path, interface});
    return MockService(bus, arguments, name, path);
}

// Leaves the source without process or connection, so its destructor ends nothing that the new
// object now owns.
MockService::MockService(MockService&& other) noexcept
    : process_(std::move(other.process_)), bus_(std::exchange(other.bus_, nullptr)),
      name_(std::move(other.name_)), path_(std::move(other.path_)) {}

MockService::~MockService() {
    if (process_) process_->terminate();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

// Blocks for up to 5,000,000 microseconds, that is 5 seconds. An error is recorded as a test
// failure and the test goes on.
void MockService::callMock(const std::string& path, const std::string& interface,
                           const std::string& method,
                           const std::function<void(sd_bus_message*)>& append) {
    sd_bus_message* call = nullptr;
    sd_bus_message_new_method_call(bus_, &call, name_.c_str(), path.c_str(), interface.c_str(),
                                   method.c_str());
    // An empty function stands for a method without arguments.
    if (append) append(call);
    sd_bus_error error{};  // all null, as SD_BUS_ERROR_NULL, which is C syntax
    const int result = sd_bus_call(bus_, call, 5'000'000, &error, nullptr);
    EXPECT_GE(result, 0) << method << ": " << (error.message ? error.message : "failed");
    sd_bus_error_free(&error);
    sd_bus_message_unref(call);
}

// The signatures are D-Bus type strings, such as "ss" for two strings, and the code is the Python
// body that the mock runs. The mock has answered when this returns, so the method can be called
// right away.
void MockService::addMethod(const std::string& interface, const std::string& name,
                            const std::string& inSignature, const std::string& outSignature,
                            const std::string& code) {
    callMock(path_, "org.freedesktop.DBus.Mock", "AddMethod", [&](sd_bus_message* call) {
        sd_bus_message_append(call, "sssss", interface.c_str(), name.c_str(), inSignature.c_str(),
                              outSignature.c_str(), code.c_str());
    });
}

// Returns everything recorded so far, oldest first, without clearing it. A failed query adds a
// test failure and gives an empty list.
std::vector<RecordedCall> MockService::calls() {
    std::vector<RecordedCall> calls;
    sd_bus_error error{};  // all null, as SD_BUS_ERROR_NULL, which is C syntax
    sd_bus_message* reply = nullptr;
    const int result =
        sd_bus_call_method(bus_, name_.c_str(), path_.c_str(), "org.freedesktop.DBus.Mock",
                           "GetCalls", &error, &reply, "");
    sd_bus_error_free(&error);
    if (result < 0) {
        ADD_FAILURE() << "GetCalls failed";
        return calls;
    }
    // The reply is an array of structs, each with a time, a method name and an array of variants;
    // containers are entered from the outside in and left in reverse.
    sd_bus_message_enter_container(reply, 'a', "(tsav)");
    // Entering gives 0 after the last struct, which ends the loop.
    while (sd_bus_message_enter_container(reply, 'r', "tsav") > 0) {
        uint64_t time = 0;
        const char* method = nullptr;
        sd_bus_message_read(reply, "ts", &time, &method);
        RecordedCall call{method, {}};
        sd_bus_message_enter_container(reply, 'a', "v");
        // Each turn must consume one variant, which variantText does for unknown types as well, or
        // the end would not be reached.
        while (!sd_bus_message_at_end(reply, false))
            call.arguments.push_back(variantText(reply));
        sd_bus_message_exit_container(reply);
        sd_bus_message_exit_container(reply);
        calls.push_back(std::move(call));
    }
    sd_bus_message_unref(reply);
    return calls;
}

void MockService::stop() {
    if (process_) process_->terminate();
    // The process is gone by now, but the daemon drops the name only when it notices the closed
    // connection.
    EXPECT_TRUE(waitUntil([&] { return !nameHasOwner(bus_, name_); }, sleepBriefly));
}

std::vector<Inhibitor> listInhibitors(MockService& logind) {
    std::vector<Inhibitor> listed;
    sd_bus_message* reply = nullptr;
    sd_bus_error error{};  // all null, as SD_BUS_ERROR_NULL, which is C syntax
    if (sd_bus_call_method(logind.bus(), "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply,
                           "") < 0) {
        ADD_FAILURE() << "ListInhibitors failed";
    } else {
        sd_bus_message_enter_container(reply, 'a', "(ssssuu)");
        const char *what, *who, *why, *mode;
        uint32_t uid, pid;
        // Reads one whole struct at a time until 0 marks the end of the array. The user and
        // process ids are read only because the signature includes them.
        while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
            listed.push_back({what, who, why, mode});
        }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return listed;
}

void emitPrepareForSleep(MockService& logind, bool sleeping) {
    logind.callMock(logind.path(), "org.freedesktop.DBus.Mock", "EmitSignal",
                    [&](sd_bus_message* call) {
                        // The mock takes the signal's interface, name and signature first, then
                        // its arguments as an array of variants.
                        sd_bus_message_append(call, "sss", "org.freedesktop.login1.Manager",
                                              "PrepareForSleep", "b");
                        // The 1 is the number of array elements, and "b" is the type inside the
                        // variant. The bool is promoted to int in the variable arguments, as
                        // sd-bus expects.
                        sd_bus_message_append(call, "av", 1, "b", sleeping);
                    });
}

// Tests the condition before the first step, so one that already holds costs nothing. The step
// must let time pass or move work on, otherwise the loop spins until the limit.
bool waitUntil(const std::function<bool()>& condition, const std::function<void()>& step,
               std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // Comes after the condition, so a success brought by the last step counts even when that
        // step ran past the deadline.
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
    }
    return true;
}

}  // namespace tovo::testing

#include "platform/linux/BusConnection.h"

namespace tovo::testing {

// One turn of the connection, waiting up to 20 ms for input. The connection is processed after a
// timeout too, so a quiet turn is no error.
void pump(BusConnection& connection) {
    pollfd readable{connection.fd(), POLLIN, 0};
    ::poll(&readable, 1, 20);
    connection.process();
}

}  // namespace tovo::testing
