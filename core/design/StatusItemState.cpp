/*
 * Words the on/off state for the status item; while Tovo is off, the tool tip ignores any holders
 * text.
 */
#include "core/design/StatusItemState.h"

namespace tovo {

std::string StatusItemState::toolTip() const {
    if (!isEnabled) {
        return "Tovo is off";
    }
    if (!holders) {
        return "Tovo is on";
    }
    return "Tovo is on for " + *holders;
}

std::string StatusItemState::accessibilityDescription() const {
    return isEnabled ? "Tovo: on" : "Tovo: off";
}

}  // namespace tovo
