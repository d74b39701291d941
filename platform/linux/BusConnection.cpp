/*
 * Ties an sd-bus connection to an epoll set that a main loop can wait on. open() connects and arms
 * the descriptor; on each wake process() empties the timer, dispatches messages until none is left
 * and calls rearm(), which copies the bus's wanted events and next deadline into the set. Sending
 * changes what the bus wants, so the calls that send end in rearm() too. The first failure seen by
 * process() or rearm() clears watchingSocket_, after which rearm() does nothing. Reply and signal
 * handlers live on the heap and belong to the slot handed to the caller.
 */
#include "platform/linux/BusConnection.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace tovo {
namespace {

const char* busName(BusConnection::Kind kind) {
    return kind == BusConnection::Kind::system ? "system bus" : "session bus";
}

// Handlers are copied before they run: one may drop the slot that owns it.
template <typename Handler>
int invoke(sd_bus_message* message, void* userdata, sd_bus_error* /*error*/) {
    const Handler handler = *static_cast<Handler*>(userdata);
    if (handler) handler(message);
    // Zero lets sd-bus offer the message to further callbacks; a positive value would claim it.
    return 0;
}

template <typename Handler> void deleteHandler(void* userdata) {
    delete static_cast<Handler*>(userdata);
}

// The slot deletes its handler when it goes.
template <typename Handler> BusSlot ownHandler(sd_bus_slot* slot) {
    // sd-bus passes the slot's userdata to this callback, so Handler must be the very type that
    // was allocated for the slot.
    sd_bus_slot_set_destroy_callback(slot, &deleteHandler<Handler>);
    return BusSlot(slot);
}

}  // namespace

std::string busErrorText(const sd_bus_error* error, int result) {
    if (error != nullptr && sd_bus_error_is_set(error)) {
        std::string text = error->name;
        if (error->message != nullptr) text += std::string(": ") + error->message;
        return text;
    }
    // Takes the number with either sign: -110 and 110 give the same text.
    return std::strerror(result < 0 ? -result : result);
}

BusConnection::OpenResult BusConnection::open(Kind kind, SystemLog& log) {
    sd_bus* bus = nullptr;
    const int result = kind == Kind::system ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
    if (result < 0)
        return std::string("cannot connect to the ") + busName(kind) + ": " +
               std::strerror(-result);
    std::unique_ptr<BusConnection> connection(new BusConnection(bus, kind, log));
    // The constructor can report a failure only through a negative descriptor. Returning here
    // destroys the connection, which closes the bus and whichever descriptor did open.
    if (connection->epoll_ < 0 || connection->timer_ < 0) {
        return std::string("cannot watch the ") + busName(kind) + ": " + std::strerror(errno);
    }
    connection->rearm();
    return connection;
}

BusConnection::BusConnection(sd_bus* bus, Kind kind, SystemLog& log)
    : bus_(bus), kind_(kind), log_(log) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (epoll_ < 0 || timer_ < 0) return;
    epoll_event timerEvent{};
    timerEvent.events = EPOLLIN;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &timerEvent);
    const int socket = sd_bus_get_fd(bus_);
    epoll_event socketEvent{};
    socketEvent.events = EPOLLIN;
    // Stays true only while the socket is in the epoll set.
    watchingSocket_ = socket >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket, &socketEvent) == 0;
}

BusConnection::~BusConnection() {
    // Sends what is still queued (a last release of an inhibition) before closing.
    sd_bus_flush_close_unref(bus_);
    if (timer_ >= 0) ::close(timer_);
    if (epoll_ >= 0) ::close(epoll_);
}

bool BusConnection::isConnected() const {
    return sd_bus_is_open(bus_) > 0;
}

void BusConnection::process() {
    std::uint64_t expirations = 0;
    // The timer is non-blocking, so the loop ends once it is drained. Left unread, it would keep
    // the epoll descriptor readable.
    while (::read(timer_, &expirations, sizeof expirations) > 0) {
    }
    for (;;) {
        // One call handles at most one message or timeout and returns 0 when nothing is left.
        // Handlers run inside it and may send calls of their own.
        const int result = sd_bus_process(bus_, nullptr);
        if (result < 0) {
            disconnected(result);
            return;
        }
        if (result == 0) break;
    }
    rearm();
}

void BusConnection::rearm() {
    if (!watchingSocket_) return;
    const int events = sd_bus_get_events(bus_);
    // The deadline is an absolute CLOCK_MONOTONIC time in microseconds, and UINT64_MAX means there
    // is none; the timer value then stays zero, which disarms it.
    std::uint64_t deadline = UINT64_MAX;
    if (events < 0 || sd_bus_get_timeout(bus_, &deadline) < 0) {
        disconnected(events < 0 ? events : -ENOTCONN);
        return;
    }
    epoll_event socketEvent{};
    socketEvent.events = ((events & POLLIN) ? EPOLLIN : 0u) | ((events & POLLOUT) ? EPOLLOUT : 0u);
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, sd_bus_get_fd(bus_), &socketEvent);

    itimerspec when{};
    if (deadline != UINT64_MAX) {
        // A deadline of 0 means at once; a zero timer value would disarm the timer instead.
        const std::uint64_t due = deadline == 0 ? 1 : deadline;
        // A deadline of 2500000 becomes 2 seconds and 500000000 nanoseconds.
        when.it_value.tv_sec = static_cast<time_t>(due / 1000000);
        when.it_value.tv_nsec = static_cast<long>(due % 1000000 * 1000);
    }
    ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

void BusConnection::disconnected(int result) {
    // Makes the loss logged once, however many calls fail afterwards.
    if (!watchingSocket_) return;
    // A closed socket stays readable; watching it on would spin the loop.
    watchingSocket_ = false;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, sd_bus_get_fd(bus_), nullptr);
    const itimerspec disarmed{};
    ::timerfd_settime(timer_, 0, &disarmed, nullptr);
    log_.write(std::string("tovo: lost the connection to the ") + busName(kind_) + ": " +
               std::strerror(-result));
}

BusMessage BusConnection::newCall(const char* destination, const char* path, const char* interface,
                                  const char* member) {
    sd_bus_message* message = nullptr;
    // On failure the message stays null, which call() and callAsync() check for.
    sd_bus_message_new_method_call(bus_, &message, destination, path, interface, member);
    return BusMessage(message);
}

std::variant<BusMessage, std::string> BusConnection::call(const BusMessage& message,
                                                          std::uint64_t timeoutMicroseconds) {
    if (!message) return std::string("cannot build the call");
    sd_bus_error error{};  // all null, as SD_BUS_ERROR_NULL, which is C syntax
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call(bus_, message.get(), timeoutMicroseconds, &error, &reply);
    std::variant<BusMessage, std::string> outcome;
    if (result < 0) {
        // Copied into a string before the error is freed below.
        outcome = busErrorText(&error, result);
    } else {
        outcome = BusMessage(reply);
    }
    sd_bus_error_free(&error);
    // Signals that arrived while waiting are queued inside the bus, not on its socket.
    rearm();
    return outcome;
}

BusSlot BusConnection::callAsync(const BusMessage& message, ReplyHandler handler) {
    if (!message) {
        // The handler runs here, before the caller has any slot.
        if (handler) handler(nullptr);
        return nullptr;
    }
    sd_bus_slot* slot = nullptr;
    int result = 0;
    if (!handler) {
        sd_bus_message_set_expect_reply(message.get(), 0);
        result = sd_bus_send(bus_, message.get(), nullptr);
    } else {
        auto* owned = new ReplyHandler(std::move(handler));
        result = sd_bus_call_async(bus_, &slot, message.get(), &invoke<ReplyHandler>, owned, 0);
        if (result < 0) {
            // No slot exists to delete the handler, so it is moved out and freed by hand. It runs
            // last, when the descriptor is already armed again.
            const ReplyHandler failed = std::move(*owned);
            delete owned;
            rearm();
            failed(nullptr);
            return nullptr;
        }
        rearm();
        return ownHandler<ReplyHandler>(slot);
    }
    rearm();
    return nullptr;
}

BusSlot BusConnection::match(const std::string& rule, SignalHandler handler) {
    sd_bus_slot* slot = nullptr;
    auto* owned = new SignalHandler(std::move(handler));
    const int result =
        sd_bus_add_match_async(bus_, &slot, rule.c_str(), &invoke<SignalHandler>, nullptr, owned);
    rearm();
    if (result < 0) {
        // Without a slot the destroy callback never runs, so the handler is freed here.
        delete owned;
        return nullptr;
    }
    return ownHandler<SignalHandler>(slot);
}

}  // namespace tovo
