/*
 * Builds the status item's menu as plain values that compare equal when their entries do. The
 * tray's menu is derived from the ordinary one, so a change to the entries of items() reaches
 * both.
 */
#include "core/design/StatusMenu.h"

#include <utility>

namespace tovo {

StatusMenuItem StatusMenuItem::command(std::string title, StatusMenuAction action,
                                       std::string keyEquivalent) {
    return StatusMenuItem{Command{std::move(title), action, std::move(keyEquivalent)}};
}

StatusMenuItem StatusMenuItem::separator() {
    return StatusMenuItem{Separator{}};
}

std::vector<StatusMenuItem> StatusMenu::items(bool isEnabled, bool updateWaiting) {
    // The two flags change titles only. Both update titles carry the same action, so its handler
    // can't tell from the entry which one was shown.
    return {
        StatusMenuItem::command(isEnabled ? "Turn Tovo Off" : "Turn Tovo On",
                                StatusMenuAction::toggle),
        StatusMenuItem::separator(),
        StatusMenuItem::command("Agents...", StatusMenuAction::agents, ","),
        StatusMenuItem::separator(),
        StatusMenuItem::command("About Tovo", StatusMenuAction::about),
        StatusMenuItem::command(updateWaiting ? "Install Update..." : "Check for Updates...",
                                StatusMenuAction::checkForUpdates),
        StatusMenuItem::command("Quit Tovo", StatusMenuAction::quit, "q"),
    };
}

std::vector<StatusMenuItem> StatusMenu::trayItems(bool isEnabled, bool updateWaiting) {
    std::vector<StatusMenuItem> tray = {
        StatusMenuItem::command("Open Tovo", StatusMenuAction::openPanel),
        StatusMenuItem::separator(),
    };
    for (const StatusMenuItem& item : items(isEnabled, updateWaiting)) {
        const StatusMenuItem::Command* command = item.asCommand();
        // A separator gives null here and is copied as it is. A command is built anew without its
        // third argument, which leaves the key equivalent empty.
        tray.push_back(
            command == nullptr ? item : StatusMenuItem::command(command->title, command->action));
    }
    return tray;
}

}  // namespace tovo
