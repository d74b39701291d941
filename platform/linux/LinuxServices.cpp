/*
 * Builds the Linux adapters and hands them out as one set of ports. The constructor runs in
 * dependency order: the two buses come first, since several adapters take one of them, and a bus
 * that failed to open stays null and sends its users down a fallback. openBus also ties the
 * connection to the main loop, so replies and signals reach the adapters from there. ports then
 * picks between the launcher with the display inhibitor and the plain one.
 */
#include "platform/linux/LinuxServices.h"

#include <utility>

#include "platform/linux/DisplayKeepAwakeLauncher.h"
#include "platform/linux/LinuxActivityPulse.h"
#include "platform/linux/LinuxSystemEvents.h"
#include "platform/linux/PidfdProcessWatcher.h"
#include "platform/linux/ScreenSaverInhibitor.h"
#include "platform/linux/SysfsPowerSources.h"
#include "platform/linux/SystemdInhibitLauncher.h"
#include "platform/linux/UPowerPowerSources.h"
#include "platform/linux/XTestChannel.h"
#include "platform/linux/XdgAutostartLoginItem.h"

namespace tovo {
namespace {

std::string searchPath(const Environment& environment) {
    const auto* path = nonEmpty(environment, "PATH");
    return path != nullptr ? *path : "/usr/local/bin:/usr/bin:/bin";
}

}  // namespace

// log_ has to be set in the initialiser list, because openBus already writes to it in the body.
LinuxServices::LinuxServices(MainLoop& loop, SystemLog& log, Settings settings)
    : loop_(loop), log_(log) {
    systemBus_ = openBus(BusConnection::Kind::system, loop, systemBusWatch_);
    sessionBus_ = openBus(BusConnection::Kind::session, loop, sessionBusWatch_);

    processes_ = std::make_unique<PidfdProcessWatcher>(loop);
    childLauncher_ =
        std::make_unique<SystemdInhibitLauncher>(loop, searchPath(settings.environment));
    // Without a session bus keepAwake_ stays null, and ports hands out childLauncher_ itself. The
    // combined launcher refers to both parts, which are declared before it and so are destroyed
    // after it.
    if (sessionBus_ != nullptr) {
        displayInhibitor_ = std::make_unique<ScreenSaverInhibitor>(*sessionBus_, log);
        keepAwake_ =
            std::make_unique<DisplayKeepAwakeLauncher>(*childLauncher_, *displayInhibitor_);
    }

    auto xtest = XTestChannel::open(settings.environment);
    // The variant holds either a channel or the reason there is none, so one of these two pointers
    // is null.
    auto* channel = std::get_if<std::unique_ptr<XTestChannel>>(&xtest);
    const auto* absence = std::get_if<std::string>(&xtest);
    pulse_ = std::make_unique<LinuxActivityPulse>(
        channel != nullptr ? std::move(*channel) : nullptr, absence != nullptr ? *absence : "",
        sessionBus_.get(), log);

    std::string upowerAbsence = "no system bus";
    if (systemBus_ != nullptr) {
        auto upower = UPowerPowerSources::open(*systemBus_, log);
        if (auto* sources = std::get_if<std::unique_ptr<UPowerPowerSources>>(&upower)) {
            power_ = std::move(*sources);
        } else {
            upowerAbsence = std::get<std::string>(upower);
        }
    }
    // Reached with a null power_ both when there is no system bus and when UPower did not open;
    // upowerAbsence tells the two apart in the log.
    if (power_ == nullptr) {
        log.write("tovo: UPower not available (" + upowerAbsence + "), reading " +
                  settings.powerSupplyRoot.string());
        power_ = std::make_unique<SysfsPowerSources>(loop, settings.powerSupplyRoot);
    }

    loginItems_ = std::make_unique<XdgAutostartLoginItem>(settings.environment,
                                                          std::move(settings.executable));
    systemEvents_ = std::make_unique<LinuxSystemEvents>(loop, systemBus_.get(), log);
}

// Defaulted here and not in the header, which only forward-declares LinuxSystemEvents and
// DisplayIdleInhibitor; unique_ptr needs the complete types to delete them.
LinuxServices::~LinuxServices() = default;

std::unique_ptr<BusConnection> LinuxServices::openBus(BusConnection::Kind kind, MainLoop& loop,
                                                      Registration& watch) {
    auto opened = BusConnection::open(kind, log_);
    if (auto* failure = std::get_if<std::string>(&opened)) {
        log_.write("tovo: " + *failure);
        return nullptr;
    }
    auto connection = std::move(std::get<std::unique_ptr<BusConnection>>(opened));
    // The callback holds a raw pointer, which stays good when the unique_ptr moves to the caller
    // but not once the connection is destroyed, so the watch has to end first.
    watch = loop.watchReadable(connection->fd(), [bus = connection.get()] { bus->process(); });
    return connection;
}

Ports LinuxServices::ports(int32_t applicationPid) {
    KeepAwakeLauncher& keepAwake = keepAwake_ != nullptr ? *keepAwake_ : *childLauncher_;
    return Ports{loop_,        keepAwake,      *processes_, *pulse_,       *power_,
                 *loginItems_, *systemEvents_, log_,        applicationPid};
}

}  // namespace tovo
