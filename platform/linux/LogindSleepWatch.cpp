/*
 * Listens for PrepareForSleep and keeps a logind delay lock in the form of a file descriptor. The
 * lock is asked for asynchronously, at construction and after each wake, so it is in one of three
 * states: none, pending in pendingLock_, or held in lock_. Releasing covers both of the last two.
 */
#include "platform/linux/LogindSleepWatch.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace tovo {
namespace {

constexpr const char* service = "org.freedesktop.login1";
constexpr const char* path = "/org/freedesktop/login1";
constexpr const char* manager = "org.freedesktop.login1.Manager";

}  // namespace

LogindSleepWatch::LogindSleepWatch(BusConnection& systemBus, SystemLog& log,
                                   std::function<void()> willSleep, std::function<void()> didWake)
    : bus_(systemBus), log_(log), willSleep_(std::move(willSleep)), didWake_(std::move(didWake)) {
    signal_ = bus_.match(std::string("type='signal',sender='") + service + "',path='" + path +
                             "',interface='" + manager + "',member='PrepareForSleep'",
                         [this](sd_bus_message* signal) { prepareForSleep(signal); });
    takeLock();
}

LogindSleepWatch::~LogindSleepWatch() {
    releaseLock();
}

void LogindSleepWatch::prepareForSleep(sd_bus_message* signal) {
    // sd-bus stores a D-Bus boolean as an int, so a bool would be too small here.
    int sleeping = 0;
    if (sd_bus_message_read(signal, "b", &sleeping) < 0) return;
    if (sleeping != 0) {
        if (willSleep_) willSleep_();
        releaseLock();
    } else {
        if (didWake_) didWake_();
        takeLock();
    }
}

void LogindSleepWatch::takeLock() {
    // A held or requested lock is enough; a second request would overwrite the first one's slot or
    // descriptor. After a failure both are empty, so the next wake tries again.
    if (lock_ >= 0 || pendingLock_) return;
    auto call = bus_.newCall(service, path, manager, "Inhibit");
    sd_bus_message_append(call.get(), "ssss", "sleep", "Tovo", why, "delay");
    pendingLock_ = bus_.callAsync(call, [this](sd_bus_message* reply) { lockReplied(reply); });
}

void LogindSleepWatch::lockReplied(sd_bus_message* reply) {
    // Moving the slot out marks the request as finished, while the local keeps it alive until this
    // handler, which runs on its behalf, has returned.
    const BusSlot done = std::move(pendingLock_);
    const sd_bus_error* error = reply != nullptr ? sd_bus_message_get_error(reply) : nullptr;
    int fd = -1;
    int result = reply == nullptr ? -ENOTCONN : error != nullptr ? -EIO : 0;
    if (result == 0) result = sd_bus_message_read(reply, "h", &fd);
    // The message owns the descriptor it carries; keep a copy of our own.
    if (result >= 0) lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (result >= 0 && lock_ < 0) result = -errno;
    if (result < 0 && !std::exchange(failureLogged_, true)) {
        log_.write("tovo: no sleep delay lock from logind, the store may miss the last minutes "
                   "before sleep: " +
                   busErrorText(error, result));
    }
}

void LogindSleepWatch::releaseLock() {
    // Dropping the pending call first keeps a late reply from setting lock_ after the release.
    pendingLock_.reset();
    if (lock_ < 0) return;
    ::close(lock_);
    lock_ = -1;
}

}  // namespace tovo
