#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/platform/Environment.h"
#include "core/platform/MainLoop.h"
#include "core/platform/Ports.h"
#include "platform/linux/BusConnection.h"

namespace tovo {

class DisplayIdleInhibitor;
class LinuxSystemEvents;

// Every Linux adapter of the application role, built in one place. Each one that misses its
// service (no bus, no logind, no UPower, no X display) degrades on its own and says so once
// in the log. Only the application role builds this: the hook and MCP roles never open a bus.
class LinuxServices {
public:
    struct Settings {
        Environment environment;
        // The absolute path of tovo, for the login item.
        std::filesystem::path executable;
        std::filesystem::path powerSupplyRoot = "/sys/class/power_supply";
    };

    // loop is the application's main loop, which drives every adapter; it and log
    // outlive this object.
    LinuxServices(MainLoop& loop, SystemLog& log, Settings settings);
    ~LinuxServices();
    LinuxServices(const LinuxServices&) = delete;
    LinuxServices& operator=(const LinuxServices&) = delete;

    Ports ports(int32_t applicationPid);

    // What the services found, for the application's own use and for tests.
    BusConnection* systemBus() const { return systemBus_.get(); }
    BusConnection* sessionBus() const { return sessionBus_.get(); }
    const LinuxSystemEvents& systemEvents() const { return *systemEvents_; }

private:
    std::unique_ptr<BusConnection> openBus(BusConnection::Kind kind, MainLoop& loop,
                                           Registration& watch);

    MainLoop& loop_;
    SystemLog& log_;
    std::unique_ptr<BusConnection> systemBus_;
    std::unique_ptr<BusConnection> sessionBus_;
    // Cancelled before the buses close.
    Registration systemBusWatch_;
    Registration sessionBusWatch_;
    std::unique_ptr<ProcessWatcher> processes_;
    std::unique_ptr<KeepAwakeLauncher> childLauncher_;
    std::unique_ptr<DisplayIdleInhibitor> displayInhibitor_;
    std::unique_ptr<KeepAwakeLauncher> keepAwake_;
    std::unique_ptr<ActivityPulse> pulse_;
    std::unique_ptr<PowerSources> power_;
    std::unique_ptr<LoginItemService> loginItems_;
    std::unique_ptr<LinuxSystemEvents> systemEvents_;
};

}  // namespace tovo
