/*
 * Turns timedated's PropertiesChanged signals into calls of one callback. The constructor installs
 * a match rule whose handler runs propertiesChanged, and that calls back only when namesTimezone
 * finds the property in the message, so a signal about other properties ends there.
 */
#include "platform/linux/TimezoneWatch.h"

#include <cstring>
#include <string>
#include <utility>

namespace tovo {
namespace {

constexpr const char* service = "org.freedesktop.timedate1";

// Whether the changed or invalidated properties of a PropertiesChanged signal name Timezone.
bool namesTimezone(sd_bus_message* signal) {
    const char* interface = nullptr;
    // A message is read strictly in order, so the interface name must be consumed to reach the two
    // lists behind it.
    if (sd_bus_message_read(signal, "s", &interface) < 0) return false;
    bool named = false;
    if (sd_bus_message_enter_container(signal, 'a', "{sv}") > 0) {
        while (sd_bus_message_enter_container(signal, 'e', "sv") > 0) {
            const char* name = nullptr;
            sd_bus_message_read(signal, "s", &name);
            named = named || (name != nullptr && std::strcmp(name, "Timezone") == 0);
            sd_bus_message_skip(signal, "v");
            sd_bus_message_exit_container(signal);
        }
        sd_bus_message_exit_container(signal);
    }
    // A property can be announced here by name alone, without its new value, so either list is
    // enough.
    if (sd_bus_message_enter_container(signal, 'a', "s") > 0) {
        const char* name = nullptr;
        while (sd_bus_message_read(signal, "s", &name) > 0) {
            named = named || std::strcmp(name, "Timezone") == 0;
        }
        sd_bus_message_exit_container(signal);
    }
    return named;
}

}  // namespace

TimezoneWatch::TimezoneWatch(BusConnection& systemBus, std::function<void()> changed)
    : changed_(std::move(changed)) {
    // arg0 is the interface whose properties changed, here spelled like the bus name. The handler
    // captures this, so the object must stay at its address while signal_ holds the match.
    signal_ = systemBus.match(std::string("type='signal',sender='") + service +
                                  "',path='/org/freedesktop/timedate1',interface='org.freedesktop."
                                  "DBus.Properties',member='PropertiesChanged',arg0='" +
                                  service + "'",
                              [this](sd_bus_message* signal) { propertiesChanged(signal); });
}

void TimezoneWatch::propertiesChanged(sd_bus_message* signal) {
    if (namesTimezone(signal) && changed_) changed_();
}

}  // namespace tovo
