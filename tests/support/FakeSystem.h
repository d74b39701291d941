#pragma once

#include <string>

#include "core/platform/Ports.h"
#include "support/FakePorts.h"
#include "support/VirtualLoop.h"

namespace tovo::test {

// One fake of every port, on one virtual loop, with the moves a test makes of the whole
// system: sleep and wake, a clock change, a time-zone change.
class FakeSystem {
public:
    static constexpr int32_t applicationPid = 4242;

    FakeSystem(Date wallClock, std::string timeZone)
        : loop(wallClock, std::move(timeZone)), processes(loop), power(loop) {}

    Ports ports() {
        return Ports{loop,       keepAwake,    processes, pulse,         power,
                     loginItems, systemEvents, log,       applicationPid};
    }

    // The system sleeps for duration: will-sleep, time passes asleep, did-wake, and then the
    // wall-clock timers that came due meanwhile fire.
    void sleep(Seconds duration) {
        systemEvents.willSleep();
        loop.drain();
        loop.passAsleep(duration);
        systemEvents.didWake();
        loop.runDue();
    }

    // The wall clock is set to date and the change is announced.
    void setClock(Date date) {
        loop.setWallClock(date);
        systemEvents.clockChanged();
        loop.runDue();
    }

    // The user moves to another time zone; the wall clock stays the same instant.
    void setTimeZone(std::string timeZone) {
        loop.setTimeZone(std::move(timeZone));
        systemEvents.clockChanged();
        loop.runDue();
    }

    VirtualLoop loop;
    FakeKeepAwakeLauncher keepAwake;
    FakeProcessWatcher processes;
    FakeActivityPulse pulse;
    FakePowerSources power;
    FakeLoginItemService loginItems;
    FakeSystemEvents systemEvents;
    FakeSystemLog log;
};

}  // namespace tovo::test
