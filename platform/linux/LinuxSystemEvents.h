#pragma once

#include <memory>

#include "core/platform/MainLoop.h"
#include "core/platform/Subscribers.h"
#include "core/platform/SystemEvents.h"
#include "platform/linux/BusConnection.h"
#include "platform/linux/ClockChangeWatch.h"
#include "platform/linux/LogindSleepWatch.h"
#include "platform/linux/TimezoneWatch.h"

namespace tovo {

// Sleep and wake from logind, clock changes from the kernel, time zone changes from timedated.
// Without a system bus there is no sleep, wake or time zone change.
class LinuxSystemEvents final : public SystemEvents {
public:
    LinuxSystemEvents(MainLoop& loop, BusConnection* systemBus, SystemLog& log);
    ~LinuxSystemEvents() override;

    Registration subscribe(Handlers handlers) override;

    bool holdsSleepDelayLock() const { return sleep_ != nullptr && sleep_->holdsDelayLock(); }

private:
    void notify(std::function<void()> Handlers::*handler);

    Subscribers<Handlers> subscribers_;
    ClockChangeWatch clock_;
    Registration clockWatch_;
    std::unique_ptr<LogindSleepWatch> sleep_;
    std::unique_ptr<TimezoneWatch> timezone_;
};

}  // namespace tovo
