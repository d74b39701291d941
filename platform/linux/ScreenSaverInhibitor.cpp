#include "platform/linux/ScreenSaverInhibitor.h"

#include <string>

namespace tovo {
namespace {

constexpr const char* service = "org.freedesktop.ScreenSaver";
constexpr const char* path = "/org/freedesktop/ScreenSaver";

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(BusConnection& sessionBus, SystemLog& log)
    : bus_(sessionBus), log_(log) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    for (const auto& [id, inhibition] : inhibitions_) {
        if (inhibition.cookie) unInhibit(*inhibition.cookie);
    }
    // The process may end right after; the release must have left.
    sd_bus_flush(bus_.bus());
}

Registration ScreenSaverInhibitor::inhibit() {
    const std::uint64_t id = nextId_++;
    auto call = bus_.newCall(service, path, service, "Inhibit");
    sd_bus_message_append(call.get(), "ss", "Tovo", reason);
    inhibitions_[id].pendingReply =
        bus_.callAsync(call, [this, id](sd_bus_message* reply) { replied(id, reply); });
    return Registration([this, id] { release(id); });
}

void ScreenSaverInhibitor::replied(std::uint64_t id, sd_bus_message* reply) {
    const auto it = inhibitions_.find(id);
    if (it == inhibitions_.end()) return;
    Inhibition& inhibition = it->second;
    std::uint32_t cookie = 0;
    const sd_bus_error* error = reply != nullptr ? sd_bus_message_get_error(reply) : nullptr;
    const int result = reply == nullptr   ? -ENOTCONN
                       : error != nullptr ? -EIO
                                          : sd_bus_message_read(reply, "u", &cookie);
    if (result < 0) {
        if (!std::exchange(failureLogged_, true)) {
            log_.write("tovo: cannot keep the display on: " + busErrorText(error, result));
        }
        inhibitions_.erase(it);
        return;
    }
    if (inhibition.released) {
        unInhibit(cookie);
        inhibitions_.erase(it);
        return;
    }
    inhibition.cookie = cookie;
    inhibition.pendingReply.reset();
}

void ScreenSaverInhibitor::release(std::uint64_t id) {
    const auto it = inhibitions_.find(id);
    if (it == inhibitions_.end()) return;
    if (!it->second.cookie) {
        // The cookie is still on its way; give it back as soon as it comes.
        it->second.released = true;
        return;
    }
    unInhibit(*it->second.cookie);
    inhibitions_.erase(it);
}

void ScreenSaverInhibitor::unInhibit(std::uint32_t cookie) {
    auto call = bus_.newCall(service, path, service, "UnInhibit");
    sd_bus_message_append(call.get(), "u", cookie);
    bus_.callAsync(call, nullptr);
}

}  // namespace tovo
