#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <systemd/sd-bus.h>
#include <variant>

#include "core/platform/SystemLog.h"

namespace tovo {

struct BusMessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct BusSlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;
// Dropping a slot cancels its pending reply or its signal match.
using BusSlot = std::unique_ptr<sd_bus_slot, BusSlotUnref>;

// An error reply's name and text, or the error number's description.
std::string busErrorText(const sd_bus_error* error, int result);

// One connection to the system or the session bus, driven by the application's main loop: its
// descriptor (an epoll set holding the bus socket and a timer for the bus's deadlines) is
// readable whenever process() has work. Every call that sends goes through here, so the
// descriptor always asks for what the bus needs next.
class BusConnection {
public:
    enum class Kind { system, session };
    using OpenResult = std::variant<std::unique_ptr<BusConnection>, std::string>;
    // Receives the reply or the error reply; with a null message the call could not be sent.
    using ReplyHandler = std::function<void(sd_bus_message* reply)>;
    using SignalHandler = std::function<void(sd_bus_message* signal)>;

    // Connects to the bus named by DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS, or to
    // the standard socket.
    static OpenResult open(Kind kind, SystemLog& log);

    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    int fd() const { return epoll_; }
    // Dispatches everything that has arrived or fallen due, then waits for more.
    void process();
    bool isConnected() const;

    // A method call to fill with arguments before sending it.
    BusMessage newCall(const char* destination, const char* path, const char* interface,
                       const char* member);
    // Waits for the reply up to timeout; gives the reply or the error's text.
    std::variant<BusMessage, std::string> call(const BusMessage& message,
                                               std::uint64_t timeoutMicroseconds);
    // Sends and returns at once; the reply arrives through process(). Without a handler the
    // reply is not waited for.
    BusSlot callAsync(const BusMessage& message, ReplyHandler handler);
    // Calls handler for every signal matching rule (a D-Bus match rule) until the slot goes.
    BusSlot match(const std::string& rule, SignalHandler handler);

    sd_bus* bus() const { return bus_; }
    // After sending on bus() directly (a signal, a reply outside a dispatch): asks the
    // descriptor to wake for what the bus needs next.
    void rearm();

private:
    BusConnection(sd_bus* bus, Kind kind, SystemLog& log);
    void disconnected(int result);

    sd_bus* bus_;
    Kind kind_;
    SystemLog& log_;
    int epoll_ = -1;
    int timer_ = -1;  // CLOCK_MONOTONIC, at the bus's next deadline
    bool watchingSocket_ = false;
};

}  // namespace tovo
