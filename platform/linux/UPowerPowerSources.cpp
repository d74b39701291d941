/*
 * Reads UPower's devices over the bus and turns the machine's batteries into power source
 * descriptions. open builds the object and does a first refresh, which fills the sources_ cache
 * through readDevice and describe. A signal from UPower sets stale_ and calls the subscribers; the
 * next sources() then refreshes before it answers. That refresh waits for its replies, so it can
 * block the caller for up to callTimeoutMicroseconds per bus call.
 */
#include "platform/linux/UPowerPowerSources.h"

#include <cstring>
#include <utility>

namespace tovo {
namespace {

constexpr const char* service = "org.freedesktop.UPower";
constexpr const char* upowerPath = "/org/freedesktop/UPower";
constexpr const char* deviceInterface = "org.freedesktop.UPower.Device";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr std::uint32_t batteryType = 2;
constexpr std::uint32_t dischargingState = 2;

// Stores the value of the variant at the read position if it holds the given D-Bus type, and
// otherwise leaves the target as it was. A variant of another type is skipped whole, since the
// caller can leave the dictionary entry only once everything in it has been read.
template <typename Value>
void readVariant(sd_bus_message* message, char type, std::optional<Value>& into) {
    const char contents[2] = {type, '\0'};
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) <= 0) {
        sd_bus_message_skip(message, "v");
        return;
    }
    // sd-bus writes a D-Bus boolean as an int, which would overrun a bool.
    if constexpr (std::is_same_v<Value, bool>) {
        int value = 0;
        if (sd_bus_message_read_basic(message, type, &value) > 0) into = value != 0;
    } else {
        Value value{};
        if (sd_bus_message_read_basic(message, type, &value) > 0) into = value;
    }
    sd_bus_message_exit_container(message);
}

// Reads an a{sv} of device properties, keeping the ones with the expected types.
UPowerPowerSources::Device readDevice(sd_bus_message* message) {
    UPowerPowerSources::Device device;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return device;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read_basic(message, 's', &key);
        const std::string_view name = key != nullptr ? key : "";
        if (name == "Type")
            readVariant(message, 'u', device.type);
        else if (name == "State")
            readVariant(message, 'u', device.state);
        else if (name == "PowerSupply")
            readVariant(message, 'b', device.powerSupply);
        else if (name == "IsPresent")
            readVariant(message, 'b', device.isPresent);
        else if (name == "Percentage")
            readVariant(message, 'd', device.percentage);
        else if (name == "Energy")
            readVariant(message, 'd', device.energy);
        else if (name == "EnergyFull")
            readVariant(message, 'd', device.energyFull);
        else
            sd_bus_message_skip(message, "v");
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    return device;
}

}  // namespace

// Maps each usable battery to one description. A device without a PowerSupply value is left out,
// because an empty optional differs from true, while one without IsPresent is kept, because an
// empty optional does not equal false.
std::vector<PowerSourceDescription> UPowerPowerSources::describe(const std::vector<Device>& devices,
                                                                 std::optional<bool> onBattery) {
    std::vector<PowerSourceDescription> sources;
    for (const auto& device : devices) {
        // A battery of a mouse or a headset has no PowerSupply; an empty bay is not present.
        if (device.type != batteryType || device.powerSupply != true) continue;
        if (device.isPresent == false) continue;
        PowerSourceDescription source;
        // A percentage counts against 100, so 57 becomes 57 of 100. Without one, the pair is
        // energy against full energy, say 30 of 50, and either may be empty.
        if (device.percentage) {
            source.currentCapacity = device.percentage;
            source.maxCapacity = 100.0;
        } else {
            source.currentCapacity = device.energy;
            source.maxCapacity = device.energyFull;
        }
        // OnBattery speaks for the whole machine and wins over the device's own state: when it is
        // false, a battery in state 2 still reads AC Power. With both missing the result is AC
        // Power.
        const bool discharging = onBattery.value_or(device.state == dischargingState);
        source.powerSourceState = discharging ? "Battery Power" : "AC Power";
        sources.push_back(std::move(source));
    }
    return sources;
}

UPowerPowerSources::OpenResult UPowerPowerSources::open(BusConnection& systemBus, SystemLog& log) {
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<UPowerPowerSources> sources(new UPowerPowerSources(systemBus, log));
    if (auto failure = sources->refresh()) return std::move(*failure);
    return sources;
}

UPowerPowerSources::UPowerPowerSources(BusConnection& systemBus, SystemLog& log)
    : bus_(systemBus), log_(log) {
    const std::string sender = std::string("type='signal',sender='") + service + "'";
    propertiesChanged_ =
        bus_.match(sender + ",interface='" + propertiesInterface +
                       "',member='PropertiesChanged',path_namespace='" + upowerPath + "'",
                   [this](sd_bus_message*) { changed(); });
    devicesChanged_ =
        bus_.match(sender + ",interface='" + service + "'", [this](sd_bus_message*) { changed(); });
}

// Returns the error text, or nothing on success. Only a failed EnumerateDevices counts as failure,
// and it returns before sources_ and stale_ are touched, so a stale cache stays stale.
std::optional<std::string> UPowerPowerSources::refresh() {
    auto enumerate = bus_.newCall(service, upowerPath, service, "EnumerateDevices");
    auto listed = bus_.call(enumerate, callTimeoutMicroseconds);
    if (auto* failure = std::get_if<std::string>(&listed)) return *failure;
    sd_bus_message* list = std::get<BusMessage>(listed).get();

    std::vector<Device> devices;
    if (sd_bus_message_enter_container(list, 'a', "o") > 0) {
        const char* path = nullptr;
        while (sd_bus_message_read_basic(list, 'o', &path) > 0) {
            auto getAll = bus_.newCall(service, path, propertiesInterface, "GetAll");
            sd_bus_message_append(getAll.get(), "s", deviceInterface);
            auto properties = bus_.call(getAll, callTimeoutMicroseconds);
            // A device that went away meanwhile is simply left out.
            if (auto* reply = std::get_if<BusMessage>(&properties)) {
                devices.push_back(readDevice(reply->get()));
            }
        }
    }

    std::optional<bool> onBattery;
    // If this call fails, onBattery stays empty and describe goes by each device's state instead.
    auto get = bus_.newCall(service, upowerPath, propertiesInterface, "Get");
    sd_bus_message_append(get.get(), "ss", service, "OnBattery");
    auto answered = bus_.call(get, callTimeoutMicroseconds);
    if (auto* reply = std::get_if<BusMessage>(&answered)) readVariant(reply->get(), 'b', onBattery);

    sources_ = describe(devices, onBattery);
    stale_ = false;
    return std::nullopt;
}

std::vector<PowerSourceDescription> UPowerPowerSources::sources() {
    if (stale_) {
        if (auto failure = refresh()) {
            // Without an answer there is no reading; the next question asks again.
            sources_.clear();
            // The flag is not set back, so only the first failure in this object's life is logged,
            // even if reads succeed in between.
            if (!std::exchange(failureLogged_, true)) {
                log_.write("tovo: cannot read the power sources from UPower: " + *failure);
            }
        }
    }
    return sources_;
}

Registration UPowerPowerSources::subscribe(std::function<void()> changed) {
    return subscribers_.add(std::move(changed));
}

void UPowerPowerSources::changed() {
    // Set before the callbacks run, so a subscriber that calls sources() right away gets a new
    // reading.
    stale_ = true;
    subscribers_.forEach([](auto& callback) { callback(); });
}

}  // namespace tovo
