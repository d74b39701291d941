#pragma once

#include <functional>

#include "platform/linux/BusConnection.h"

namespace tovo {

// Follows logind's PrepareForSleep on the system bus. While awake it holds a sleep delay
// lock, so logind waits for willSleep (which writes the store) before the machine sleeps; the
// lock goes once willSleep has returned and comes back after didWake.
class LogindSleepWatch {
public:
    LogindSleepWatch(BusConnection& systemBus, SystemLog& log, std::function<void()> willSleep,
                     std::function<void()> didWake);
    ~LogindSleepWatch();
    LogindSleepWatch(const LogindSleepWatch&) = delete;
    LogindSleepWatch& operator=(const LogindSleepWatch&) = delete;

    bool holdsDelayLock() const { return lock_ >= 0; }

    static constexpr const char* why = "Saving the time kept awake";

private:
    void prepareForSleep(sd_bus_message* signal);
    void takeLock();
    void lockReplied(sd_bus_message* reply);
    void releaseLock();

    BusConnection& bus_;
    SystemLog& log_;
    std::function<void()> willSleep_;
    std::function<void()> didWake_;
    BusSlot signal_;
    BusSlot pendingLock_;
    int lock_ = -1;
    bool failureLogged_ = false;
};

}  // namespace tovo
