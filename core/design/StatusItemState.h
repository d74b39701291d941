#pragma once

#include <optional>
#include <string>

namespace tovo {

// What the status item is drawn from: whether Tovo is on and, when agents hold it,
// the holders text of StatusText::holders. Equal when both fields are equal.
struct StatusItemState {
    bool isEnabled = false;
    std::optional<std::string> holders;

    bool operator==(const StatusItemState&) const = default;

    // "Tovo is off"; "Tovo is on"; or "Tovo is on for " and the holders text.
    [[nodiscard]] std::string toolTip() const;
    // The status image's accessibility description: "Tovo: on" or "Tovo: off".
    [[nodiscard]] std::string accessibilityDescription() const;
    // The button is drawn disabled exactly while Tovo is off.
    [[nodiscard]] bool appearsDisabled() const { return !isEnabled; }
};

}  // namespace tovo
