/*
 * Gathers clock, sleep and time zone sources into one list of subscribers. Each source gets a
 * small callback that names one handler, and notify runs that handler for the subscribers. A time
 * zone change is reported as clockChanged too.
 */
#include "platform/linux/LinuxSystemEvents.h"

#include <utility>

namespace tovo {

LinuxSystemEvents::LinuxSystemEvents(MainLoop& loop, BusConnection* systemBus, SystemLog& log)
    : clock_([this] { notify(&Handlers::clockChanged); }) {
    clockWatch_ = loop.watchReadable(clock_.fd(), [this] { clock_.onReadable(); });
    if (!clockWatch_) log.write("tovo: clock changes cannot be watched");
    // sleep_ and timezone_ stay null from here on, which holdsSleepDelayLock allows for.
    if (systemBus == nullptr) return;
    sleep_ = std::make_unique<LogindSleepWatch>(
        *systemBus, log, [this] { notify(&Handlers::willSleep); },
        [this] { notify(&Handlers::didWake); });
    timezone_ =
        std::make_unique<TimezoneWatch>(*systemBus, [this] { notify(&Handlers::clockChanged); });
}

LinuxSystemEvents::~LinuxSystemEvents() = default;

Registration LinuxSystemEvents::subscribe(Handlers handlers) {
    return subscribers_.add(std::move(handlers));
}

void LinuxSystemEvents::notify(std::function<void()> Handlers::*handler) {
    subscribers_.forEach([handler](const Handlers& handlers) {
        // A subscriber may leave handlers empty, and calling an empty std::function would throw.
        if (handlers.*handler) (handlers.*handler)();
    });
}

}  // namespace tovo
