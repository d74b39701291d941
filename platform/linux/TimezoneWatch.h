#pragma once

#include <functional>

#include "platform/linux/BusConnection.h"

namespace tovo {

// Notices a change of the system's time zone through timedated's property signal on the
// system bus. The kernel's clock does not move when only the zone changes, so the clock
// watch cannot see it.
class TimezoneWatch {
public:
    TimezoneWatch(BusConnection& systemBus, std::function<void()> changed);

private:
    void propertiesChanged(sd_bus_message* signal);

    std::function<void()> changed_;
    BusSlot signal_;
};

}  // namespace tovo
