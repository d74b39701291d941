/*
 * Pins the exact content and order of two menus, the status menu and the tray menu, for given
 * positions of the switch and the waiting update. Tables of expected items drive the parameterised
 * tests, and small helpers build those items through the same factories that the menu code offers.
 * Separate tests then check rules that span both menus, and the equality of items on which the
 * table comparisons rest.
 */
#include "core/design/StatusMenu.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovo {

// GoogleTest finds this printer by the namespace of its argument, so it stands in tovo itself and
// not in the unnamed namespace below. A failed comparison then lists readable items; the action
// appears as its number.
void PrintTo(const StatusMenuItem& item, std::ostream* out) {
    if (const auto* command = item.asCommand()) {
        *out << "command(\"" << command->title << "\", " << static_cast<int>(command->action)
             << ", \"" << command->keyEquivalent << "\")";
    } else {
        *out << "separator";
    }
}

namespace {

using Action = StatusMenuAction;

// The key defaults to empty, which is how the tray's expected items state that they show no
// shortcut.
StatusMenuItem command(std::string title, Action action, std::string key = {}) {
    return StatusMenuItem::command(std::move(title), action, std::move(key));
}
StatusMenuItem separator() {
    return StatusMenuItem::separator();
}

// One row of either table: the two inputs and the full list of items expected from them,
// separators included.
struct MenuCase {
    bool isEnabled;
    bool updateWaiting;
    std::vector<StatusMenuItem> expected;
};

// Prints only the inputs, since a failed comparison already prints the items.
void PrintTo(const MenuCase& c, std::ostream* out) {
    *out << "isEnabled " << c.isEnabled << ", updateWaiting " << c.updateWaiting;
}

class StatusMenuItems : public testing::TestWithParam<MenuCase> {};

TEST_P(StatusMenuItems, FollowTheSwitchAndTheWaitingUpdate) {
    const MenuCase& c = GetParam();
    EXPECT_EQ(StatusMenu::items(c.isEnabled, c.updateWaiting), c.expected);
}

// Covers all four combinations, which shows that the inputs act independently: the switch changes
// only the first title, and a waiting update changes only the title before Quit. The action behind
// that title stays checkForUpdates in both forms.
INSTANTIATE_TEST_SUITE_P(
    FourStates, StatusMenuItems,
    testing::Values(MenuCase{false,
                             false,
                             {command("Turn Tovo On", Action::toggle), separator(),
                              command("Agents...", Action::agents, ","), separator(),
                              command("About Tovo", Action::about),
                              command("Check for Updates...", Action::checkForUpdates),
                              command("Quit Tovo", Action::quit, "q")}},
                    MenuCase{true,
                             false,
                             {command("Turn Tovo Off", Action::toggle), separator(),
                              command("Agents...", Action::agents, ","), separator(),
                              command("About Tovo", Action::about),
                              command("Check for Updates...", Action::checkForUpdates),
                              command("Quit Tovo", Action::quit, "q")}},
                    MenuCase{false,
                             true,
                             {command("Turn Tovo On", Action::toggle), separator(),
                              command("Agents...", Action::agents, ","), separator(),
                              command("About Tovo", Action::about),
                              command("Install Update...", Action::checkForUpdates),
                              command("Quit Tovo", Action::quit, "q")}},
                    MenuCase{true,
                             true,
                             {command("Turn Tovo Off", Action::toggle), separator(),
                              command("Agents...", Action::agents, ","), separator(),
                              command("About Tovo", Action::about),
                              command("Install Update...", Action::checkForUpdates),
                              command("Quit Tovo", Action::quit, "q")}}));

class TrayMenuItems : public testing::TestWithParam<MenuCase> {};

// The tray menu puts a command that opens the panel, and a separator, before the same commands,
// and leaves every key empty.
TEST_P(TrayMenuItems, OpenTheMenuWithThePanelAndShowNoKeys) {
    const MenuCase& c = GetParam();
    EXPECT_EQ(StatusMenu::trayItems(c.isEnabled, c.updateWaiting), c.expected);
}

// Each input takes both values over these two rows, but they change together; the mixed
// combinations are covered only for the status menu.
INSTANTIATE_TEST_SUITE_P(
    TwoStates, TrayMenuItems,
    testing::Values(MenuCase{false,
                             false,
                             {command("Open Tovo", Action::openPanel), separator(),
                              command("Turn Tovo On", Action::toggle), separator(),
                              command("Agents...", Action::agents), separator(),
                              command("About Tovo", Action::about),
                              command("Check for Updates...", Action::checkForUpdates),
                              command("Quit Tovo", Action::quit)}},
                    MenuCase{true,
                             true,
                             {command("Open Tovo", Action::openPanel), separator(),
                              command("Turn Tovo Off", Action::toggle), separator(),
                              command("Agents...", Action::agents), separator(),
                              command("About Tovo", Action::about),
                              command("Install Update...", Action::checkForUpdates),
                              command("Quit Tovo", Action::quit)}}));

TEST(StatusMenu, TitlesUseThreeAsciiFullStopsAndPlainKeys) {
    for (bool isEnabled : {false, true}) {
        for (bool updateWaiting : {false, true}) {
            // A modifiable copy, because the tray's items are appended to it so that one loop can
            // check both menus.
            auto all = StatusMenu::items(isEnabled, updateWaiting);
            const auto tray = StatusMenu::trayItems(isEnabled, updateWaiting);
            all.insert(all.end(), tray.begin(), tray.end());
            for (const StatusMenuItem& item : all) {
                const auto* c = item.asCommand();
                // Separators carry no title or key to check.
                if (c == nullptr) {
                    continue;
                }
                for (const char byte : c->title) {
                    // Where char is signed, a byte of 0x80 or more is negative and would pass the
                    // comparison without the cast. A single ellipsis character, three such bytes
                    // in UTF-8, would then go unnoticed.
                    EXPECT_LT(static_cast<unsigned char>(byte), 0x80)
                        << c->title << " is not plain ASCII";
                }
                // A key is either absent or a single character, as with the comma for Agents and q
                // for Quit.
                EXPECT_LE(c->keyEquivalent.size(), 1U) << c->title;
            }
        }
    }
}

TEST(StatusMenuItem, SeparatorsAreEqualAndNotCommands) {
    EXPECT_EQ(separator(), separator());
    EXPECT_TRUE(separator().isSeparator());
    EXPECT_EQ(separator().asCommand(), nullptr);
    // A command with empty fields is still a command.
    EXPECT_NE(separator(), command("", Action::toggle));
    // What makes an item a separator is its kind, not its lack of text.
    EXPECT_FALSE(command("", Action::toggle).isSeparator());
}

TEST(StatusMenuItem, CommandsAreEqualByAllThreeFields) {
    const StatusMenuItem agents = command("Agents...", Action::agents, ",");
    EXPECT_EQ(agents, command("Agents...", Action::agents, ","));
    // The first title ends in three full stops and the second in one ellipsis character. They look
    // alike but must not compare equal.
    EXPECT_NE(agents, command("Agents…", Action::agents, ","));
    EXPECT_NE(agents, command("Agents...", Action::about, ","));
    EXPECT_NE(agents, command("Agents...", Action::agents, ""));

    const auto* fields = agents.asCommand();
    // The fields are read through this pointer next, so a null one has to end the test here.
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->title, "Agents...");
    EXPECT_EQ(fields->action, Action::agents);
    EXPECT_EQ(fields->keyEquivalent, ",");
}

}  // namespace
}  // namespace tovo
