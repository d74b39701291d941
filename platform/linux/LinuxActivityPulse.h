#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/platform/ActivityPulse.h"
#include "platform/linux/BusConnection.h"
#include "platform/linux/XTestChannel.h"

namespace tovo {

// The activity pulse on Linux: a Shift key press through XTest in an X11 session, otherwise
// the desktop's org.freedesktop.ScreenSaver.SimulateUserActivity where it offers one (KDE
// does; GNOME answers NotSupported). It has a channel while one of the two works.
class LinuxActivityPulse final : public ActivityPulse {
public:
    // Either may be missing. xtestAbsence says why there is no X channel.
    LinuxActivityPulse(std::unique_ptr<XTestChannel> xtest, std::string xtestAbsence,
                       BusConnection* sessionBus, SystemLog& log);

    void post() override;
    bool hasChannel() override;

    static constexpr std::uint64_t probeTimeoutMicroseconds = 1'000'000;

private:
    bool xtestWorks() const { return xtest_ != nullptr && xtest_->isConnected(); }
    void simulateUserActivity();
    void learned(sd_bus_message* reply);
    void noteAbsence();

    std::unique_ptr<XTestChannel> xtest_;
    std::string xtestAbsence_;
    BusConnection* sessionBus_;
    SystemLog& log_;
    // Whether SimulateUserActivity worked the last time it was tried; empty before that.
    std::optional<bool> screenSaverWorks_;
    std::string screenSaverAbsence_ = "no session bus";
    BusSlot pendingProbe_;
    bool absenceLogged_ = false;
};

}  // namespace tovo
