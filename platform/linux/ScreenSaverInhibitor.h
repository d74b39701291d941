#pragma once

#include <cstdint>
#include <map>
#include <optional>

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

private:
    struct Inhibition {
        BusSlot pendingReply;
        std::optional<std::uint32_t> cookie;
        bool released = false;
    };

    void replied(std::uint64_t id, sd_bus_message* reply);
    void release(std::uint64_t id);
    void unInhibit(std::uint32_t cookie);

    BusConnection& bus_;
    SystemLog& log_;
    std::map<std::uint64_t, Inhibition> inhibitions_;
    std::uint64_t nextId_ = 0;
    bool failureLogged_ = false;
};

}  // namespace tovo
