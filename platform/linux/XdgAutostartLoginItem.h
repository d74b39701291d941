#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/platform/Environment.h"
#include "core/platform/LoginItemService.h"

namespace tovo {

// Starts Tovo at login through an XDG autostart entry, which every desktop that follows the
// freedesktop autostart rules reads. No desktop asks the user to approve it.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // executable: the absolute path of tovo, written into the entry's Exec line.
    XdgAutostartLoginItem(const Environment& environment, std::filesystem::path executable);

    Status status() override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    // $XDG_CONFIG_HOME/autostart/tovo.desktop, by default under ~/.config.
    static std::filesystem::path entryPath(const Environment& environment);
    // The whole entry for executable, or nothing when the path cannot be written into one.
    static std::optional<std::string> entryText(const std::filesystem::path& executable);
    // One argument of an Exec line: quoted when it holds a reserved character, then escaped
    // for the field codes and as a desktop-entry string value.
    static std::string execArgument(const std::string& argument);

private:
    std::filesystem::path entry_;
    std::filesystem::path executable_;
};

}  // namespace tovo
