/*
 * Tests the two ways of reading batteries: the kernel's power-supply folder and the UPower
 * service. Both give the same descriptions, a current value, a maximum and a state of "Battery
 * Power" or "AC Power", so expected results are built with one helper. The sysfs cases write small
 * folder trees and the describe() cases pass plain device values. The fixture tests run against a
 * mocked UPower on a private bus, where the connection must be pumped before change signals are
 * noticed.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "ServiceTesting.h"
#include "platform/linux/SysfsPowerSources.h"
#include "platform/linux/UPowerPowerSources.h"
#include "support/FakePorts.h"

namespace tovo {
namespace {

using test::TemporaryFolder;
using testing::MockService;
using testing::PrivateBus;
using Sources = std::vector<PowerSourceDescription>;

PowerSourceDescription source(std::optional<double> current, std::optional<double> max,
                              std::string state) {
    return {current, max, std::move(state)};
}

// A power-supply class folder with one file per attribute, as the kernel shows it.
class SupplyTree {
public:
    // Each value ends in a newline, so the reader has to cope with it as it does with real
    // attribute files.
    void add(const std::string& name, const std::map<std::string, std::string>& attributes) {
        const auto supply = folder.path() / name;
        std::filesystem::create_directories(supply);
        for (const auto& [attribute, value] : attributes)
            std::ofstream(supply / attribute) << value << "\n";
    }
    TemporaryFolder folder;
};

TEST(SysfsPowerSourcesTest, ReadsEachSystemBatteryInNameOrder) {
    using Attributes = std::map<std::string, std::string>;
    struct Supply {
        std::string name;
        Attributes attributes;
    };
    struct Case {
        std::string what;
        std::vector<Supply> supplies;
        Sources expected;
    };
    const Attributes acOffline{{"type", "Mains"}, {"online", "0"}};
    const Attributes acOnline{{"type", "Mains"}, {"online", "1"}};
    // The first pair of values found is used: capacity out of 100, then energy, then charge, and
    // energy and charge stay in their own units. An online mains supply makes the state AC Power.
    // Otherwise Discharging means Battery Power, and Charging, Full and Unknown mean AC Power. A
    // battery whose values are missing or unreadable is still listed, with empty numbers.
    const std::vector<Case> cases = {
        {"capacity on battery",
         {{"AC", acOffline},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "14"}}}},
         {source(14, 100, "Battery Power")}},
        {"energy when there is no capacity",
         {{"BAT0",
           {{"type", "Battery"},
            {"status", "Discharging"},
            {"energy_now", "14900000"},
            {"energy_full", "100000000"}}}},
         {source(14900000, 100000000, "Battery Power")}},
        {"charge when there is no energy",
         {{"BAT0",
           {{"type", "Battery"},
            {"status", "Charging"},
            {"charge_now", "15"},
            {"charge_full", "100"}}}},
         {source(15, 100, "AC Power")}},
        {"mains online outweighs a discharging status",
         {{"AC", acOnline},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "5"}}}},
         {source(5, 100, "AC Power")}},
        {"no capacity values at all",
         {{"BAT0", {{"type", "Battery"}, {"status", "Full"}}}},
         {source(std::nullopt, std::nullopt, "AC Power")}},
        {"a peripheral's battery is not the machine's",
         {{"hidpp_battery_0",
           {{"type", "Battery"},
            {"scope", "Device"},
            {"status", "Discharging"},
            {"capacity", "3"}}},
          {"BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "80"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Unknown"}, {"capacity", "60"}}}},
         {source(60, 100, "AC Power"), source(80, 100, "Battery Power")}},
        {"a desktop with mains only", {{"AC", acOnline}}, {}},
        {"garbage in the files",
         {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "lots"}}}},
         {source(std::nullopt, std::nullopt, "Battery Power")}},
    };
    // A new tree for each case keeps the supplies of one out of the next. In the case with two
    // batteries BAT1 is added before BAT0, yet 60 is expected before 80, because the names decide
    // the order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SupplyTree tree;
        for (const auto& supply : c.supplies)
            tree.add(supply.name, supply.attributes);
        EXPECT_EQ(SysfsPowerSources::read(tree.folder.path()), c.expected);
    }
    // A machine without the folder is treated like one without batteries.
    EXPECT_EQ(SysfsPowerSources::read("/nonexistent/power_supply"), Sources{});
}

TEST(UPowerPowerSourcesTest, DescribesOnlyTheBatteriesThatPowerTheMachine) {
    using Device = UPowerPowerSources::Device;
    const Device battery{2, true, true, 14.9, 14.9, 100.0, 2};
    // The mouse and the empty bay each differ from the good battery in one field, so that field
    // alone must be what leaves them out.
    Device mouse = battery;
    mouse.powerSupply = false;
    Device emptyBay = battery;
    emptyBay.isPresent = false;
    // Described although some of its fields are empty. Its 30 of 60 is passed on as it is, not
    // turned into 50 percent.
    const Device energyOnly{2, true, std::nullopt, std::nullopt, 30.0, 60.0, 1};
    const Device lineAdapter{std::nullopt, true,         std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt};

    EXPECT_EQ(UPowerPowerSources::describe({mouse, lineAdapter, battery}, true),
              Sources{source(14.9, 100, "Battery Power")});
    // The same battery that was on Battery Power above is now on AC Power: a known OnBattery
    // outweighs the device's own state.
    EXPECT_EQ(UPowerPowerSources::describe({battery}, false),
              Sources{source(14.9, 100, "AC Power")});
    EXPECT_EQ(UPowerPowerSources::describe({emptyBay, energyOnly}, true),
              Sources{source(30, 60, "Battery Power")});
    // Without OnBattery the device's own state decides: 2 is discharging.
    EXPECT_EQ(UPowerPowerSources::describe({battery, energyOnly}, std::nullopt),
              (Sources{source(14.9, 100, "Battery Power"), source(30, 60, "AC Power")}));
}

class UPowerTest : public ::testing::Test {
protected:
    // SetUp runs after the members are constructed, so the private bus is already up when the
    // connection is opened. A failed assertion here keeps the test body from running.
    void SetUp() override {
        auto opened = BusConnection::open(BusConnection::Kind::system, log);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BusConnection>>(opened));
        connection = std::move(std::get<std::unique_ptr<BusConnection>>(opened));
    }

    MockService startUPower(const std::string& parameters) {
        return MockService::fromTemplate(systemBus, "upower", parameters, "org.freedesktop.UPower",
                                         "/org/freedesktop/UPower");
    }

    // A failure is recorded here but does not stop the caller, so callers must check for null
    // before using the result.
    std::unique_ptr<UPowerPowerSources> openSources() {
        auto opened = UPowerPowerSources::open(*connection, log);
        if (auto* failure = std::get_if<std::string>(&opened)) {
            ADD_FAILURE() << *failure;
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<UPowerPowerSources>>(opened));
    }

    // Declared before connection, so that the connection closes while its bus still exists.
    PrivateBus systemBus{PrivateBus::Kind::system};
    test::FakeSystemLog log;
    std::unique_ptr<BusConnection> connection;
};

TEST_F(UPowerTest, EachBatteryBecomesADescription) {
    struct Case {
        std::string what;
        std::string parameters;
        std::function<void(MockService&)> devices;
        Sources expected;
    };
    // The inner function copies charging and percent, because it is called long after addBattery
    // has returned.
    auto addBattery = [](bool charging, double percent) {
        return [=](MockService& upower) {
            upower.callMock(upower.path(), "org.freedesktop.DBus.Mock",
                            charging ? "AddChargingBattery" : "AddDischargingBattery",
                            [&](sd_bus_message* call) {
                                sd_bus_message_append(call, "ssdx", "BAT0", "Battery", percent,
                                                      int64_t{3600});
                            });
        };
    };
    const std::vector<Case> cases = {
        {"below the threshold on battery",
         R"({"OnBattery": true})",
         addBattery(false, 14.9),
         {source(14.9, 100, "Battery Power")}},
        {"at the threshold on battery",
         R"({"OnBattery": true})",
         addBattery(false, 15.0),
         {source(15.0, 100, "Battery Power")}},
        {"AC connected",
         R"({"OnBattery": false})",
         [&](MockService& upower) {
             upower.callMock(
                 upower.path(), "org.freedesktop.DBus.Mock", "AddAC",
                 [](sd_bus_message* call) { sd_bus_message_append(call, "ss", "AC", "Mains"); });
             // 5 percent is lower than any other row, but with the machine on AC the state still
             // says AC Power.
             addBattery(true, 5.0)(upower);
         },
         {source(5.0, 100, "AC Power")}},
        {"no battery at all", R"({"OnBattery": false})", [](MockService&) {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts its own mock. It goes at the end of the round, after the sources that
        // use it, so the next one can take the same bus name.
        MockService upower = startUPower(c.parameters);
        c.devices(upower);
        // Opened after the devices are added and never pumped, so opening alone must find them.
        const auto sources = openSources();
        ASSERT_NE(sources, nullptr);
        // 14.9 and 15.0 both come through unchanged: the threshold is not applied at this level.
        EXPECT_EQ(sources->sources(), c.expected);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UPowerTest, AChangedDeviceOrPowerStateNotifiesAndReadsAnew) {
    MockService upower = startUPower(R"({"OnBattery": false})");
    upower.callMock(upower.path(), "org.freedesktop.DBus.Mock", "AddChargingBattery",
                    [](sd_bus_message* call) {
                        sd_bus_message_append(call, "ssdx", "BAT0", "Battery", 50.0, int64_t{60});
                    });
    const auto sources = openSources();
    ASSERT_NE(sources, nullptr);
    // The model reads the sources right inside its callback, as it does on every change.
    std::vector<Sources> seen;
    // The callback calls back into the object that is notifying it, so the new values must be in
    // place before subscribers are told. Declared after sources, the subscription also ends first.
    const Registration subscription =
        sources->subscribe([&] { seen.push_back(sources->sources()); });

    upower.callMock("/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
                    [](sd_bus_message* call) {
                        sd_bus_message_append(call, "ssv", "org.freedesktop.UPower", "OnBattery",
                                              "b", 1);
                    });
    const Sources onBattery{source(50.0, 100, "Battery Power")};
    // Waits for the latest entry to match rather than for a number of calls, since one change may
    // notify more than once.
    ASSERT_TRUE(testing::waitUntil([&] { return !seen.empty() && seen.back() == onBattery; },
                                   [&] { testing::pump(*connection); }));

    upower.callMock(upower.path(), "org.freedesktop.DBus.Mock", "SetDeviceProperties",
                    [](sd_bus_message* call) {
                        sd_bus_message_append(call, "oa{sv}",
                                              "/org/freedesktop/UPower/devices/BAT0", 1,
                                              "Percentage", "d", 14.0);
                    });
    const Sources low{source(14.0, 100, "Battery Power")};
    // seen cannot be empty here, as the wait above needed an entry to succeed. OnBattery stays
    // true, so only the percentage differs from the previous reading.
    ASSERT_TRUE(testing::waitUntil([&] { return seen.back() == low; },
                                   [&] { testing::pump(*connection); }));
    EXPECT_EQ(sources->sources(), low);
}

TEST_F(UPowerTest, WithoutUPowerOpeningSaysWhy) {
    // The bus is running but no mock was started, so nobody owns UPower's name. The reason must
    // begin with the D-Bus error name; the text after it is left open, as it is the bus's own
    // wording.
    auto opened = UPowerPowerSources::open(*connection, log);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened).rfind("org.freedesktop.DBus.Error.ServiceUnknown", 0),
              0u)
        << std::get<std::string>(opened);
}

}  // namespace
}  // namespace tovo
