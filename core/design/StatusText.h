#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/control/ControlStatus.h"

namespace tovo {

// The words for the application's state, the same wherever it is shown: the MCP tools, tovoctl
// and the status item's tool tip.
struct StatusText {
    StatusText() = delete;

    // The display text of the agents holding, in order of first appearance: "Claude Code",
    // "Claude Code and Codex", "Claude Code, Codex and Cursor"; nothing for no holds.
    static std::optional<std::string> holders(const std::vector<ControlStatus::Hold>& holds);

    // One line: "Tovo is on." (or why it is on but cannot keep the computer awake) or "Tovo is
    // off.", then as they apply " Paused for low battery.",
    // " Held by " and the holders text, and " Scheduled HH:MM-HH:MM on " and the short weekday
    // names.
    static std::string summary(const ControlStatus& status);

    // Why the computer is not kept awake, in the user's words, from the keep-awake tool's own
    // text (which stays the detail): one sentence.
    static std::string keepAwakeCause(std::string_view failure);

    // The status item's tool tip for the status.
    static std::string toolTip(const ControlStatus& status);
};

}  // namespace tovo
