#pragma once

#include <memory>

#include "platform/linux/BusConnection.h"
#include "platform/linux/DisplayIdleInhibitor.h"

namespace tovo {

// Holds the display on through the desktop's org.freedesktop.ScreenSaver service on the session
// bus (GNOME passes it to its session manager, KDE to its power management). Inhibitions end
// with the registration, with this object, and with the connection to the bus.
class ScreenSaverInhibitor final : public DisplayIdleInhibitor {
public:
    ScreenSaverInhibitor(BusConnection& sessionBus, SystemLog& log);
    ~ScreenSaverInhibitor() override;
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    Registration inhibit() override;

    static constexpr const char* reason = "Keeping the computer awake";

    struct State;

private:
    // Registrations hold it weakly: one that outlives this object does nothing.
    std::shared_ptr<State> state_;
};

}  // namespace tovo
