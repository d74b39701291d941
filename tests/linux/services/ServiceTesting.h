#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <vector>

#include "support/TemporaryFolder.h"

namespace tovo::testing {

using namespace std::chrono_literals;

// A child process that gets SIGTERM and is reaped when the object goes.
class ChildProcess {
public:
    // Starts arguments[0] (searched in PATH) with the test's environment; standard output goes
    // to a pipe that readLine reads.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    void terminate();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
};

// A private dbus-daemon standing in for the system or the session bus: its address goes into
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS while it runs. It activates no services.
class PrivateBus {
public:
    enum class Kind { system, session };
    explicit PrivateBus(Kind kind);
    ~PrivateBus();
    const std::string& address() const { return address_; }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
    test::TemporaryFolder folder_;
    std::optional<ChildProcess> daemon_;
    std::string address_;
};

// One method call that a python-dbusmock object recorded.
struct RecordedCall {
    std::string method;
    std::vector<std::string> arguments;  // each as text: numbers in decimal, strings as they are
};

// A python-dbusmock service on a private bus, driven through its org.freedesktop.DBus.Mock
// interface.
class MockService {
public:
    // With a template ("logind", "upower"): that template with its JSON parameters. Otherwise a
    // bare object at path with the interface, owning name.
    static MockService fromTemplate(const PrivateBus& bus, const std::string& templateName,
                                    const std::string& parameters, const std::string& name,
                                    const std::string& path);
    static MockService bare(const PrivateBus& bus, const std::string& name, const std::string& path,
                            const std::string& interface);
    ~MockService();
    MockService(MockService&& other) noexcept;
    MockService& operator=(MockService&&) = delete;

    void addMethod(const std::string& interface, const std::string& name,
                   const std::string& inSignature, const std::string& outSignature,
                   const std::string& code);
    std::vector<RecordedCall> calls();
    // Calls a method of the mock's own interface or of the mocked one on the main object.
    // Builds the arguments with append (sd_bus_message_append and friends).
    void callMock(const std::string& path, const std::string& interface, const std::string& method,
                  const std::function<void(sd_bus_message*)>& append = {});
    // The current owner of name ends; its objects and inhibitors go with it.
    void stop();
    sd_bus* bus() const { return bus_; }
    const std::string& path() const { return path_; }

private:
    MockService(const PrivateBus& bus, std::vector<std::string> arguments, std::string name,
                std::string path);

    std::unique_ptr<ChildProcess> process_;
    sd_bus* bus_ = nullptr;
    std::string name_;
    std::string path_;
};

// One inhibitor as logind lists it.
struct Inhibitor {
    std::string what, who, why, mode;
    bool operator==(const Inhibitor&) const = default;
};

// What the logind template's ListInhibitors returns: only the locks still held, as a lock goes
// when its holder closes the descriptor.
std::vector<Inhibitor> listInhibitors(MockService& logind);
// Has the logind template emit PrepareForSleep(sleeping).
void emitPrepareForSleep(MockService& logind, bool sleeping);

// Waits until condition holds, calling step between checks; false when limit passes first.
bool waitUntil(const std::function<bool()>& condition, const std::function<void()>& step,
               std::chrono::milliseconds limit = 5000ms);

}  // namespace tovo::testing

namespace tovo {
class BusConnection;
}

namespace tovo::testing {

// One turn of a bare loop around connection: waits briefly for its descriptor, then
// dispatches.
void pump(BusConnection& connection);

}  // namespace tovo::testing
