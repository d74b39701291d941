#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tovo {

// What a command of the status-item menu does; the application maps each to its handler.
// In the design's order; openPanel, of the tray menu only, comes last.
enum class StatusMenuAction { toggle, agents, about, checkForUpdates, quit, openPanel };

// One entry of the status-item menu: a command or a separator. Two entries are equal when they
// are of the same case and, for commands, have the same title, action and key equivalent.
class StatusMenuItem {
public:
    struct Command {
        std::string title;
        StatusMenuAction action = StatusMenuAction::toggle;
        // A plain character taken with the default Command modifier; empty for none.
        std::string keyEquivalent;

        bool operator==(const Command&) const = default;
    };
    struct Separator {
        bool operator==(const Separator&) const = default;
    };

    static StatusMenuItem command(std::string title, StatusMenuAction action,
                                  std::string keyEquivalent = {});
    static StatusMenuItem separator();

    [[nodiscard]] bool isSeparator() const { return std::holds_alternative<Separator>(entry_); }
    // The command's fields, or null for a separator.
    [[nodiscard]] const Command* asCommand() const { return std::get_if<Command>(&entry_); }

    bool operator==(const StatusMenuItem&) const = default;

private:
    explicit StatusMenuItem(std::variant<Command, Separator> entry) : entry_(std::move(entry)) {}

    std::variant<Command, Separator> entry_;
};

// The menu that a right click (or a Control click) on the status item shows.
struct StatusMenu {
    StatusMenu() = delete;

    // Always seven entries: the switch, a separator, "Agents...", a separator, "About Tovo",
    // the update item and "Quit Tovo". Titles use three ASCII full stops, not an ellipsis.
    static std::vector<StatusMenuItem> items(bool isEnabled, bool updateWaiting);
    // The menu of a Linux tray: "Open Tovo" and a separator first, for trays that never pass
    // a click on the icon to the application, then items() without key equivalents, which
    // would do nothing in a tray's menu (the panel keeps them).
    static std::vector<StatusMenuItem> trayItems(bool isEnabled, bool updateWaiting);
};

}  // namespace tovo
