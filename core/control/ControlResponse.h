#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/control/ControlError.h"
#include "core/control/ControlRequest.h"
#include "core/control/ControlStatus.h"

namespace tovo {

// The one reply to a control request: the status after the action, or why it was refused.
struct ControlResponse {
    std::variant<ControlStatus, ControlError> result;

    bool operator==(const ControlResponse&) const = default;

    // The compact JSON text with sorted keys, without a line end. Only an error's message
    // travels, not its kind.
    std::string encoded() const;
    // Every reported error comes back as `invalid`; "failed" stands in for a missing text.
    static std::variant<ControlResponse, ControlDecodingError> decode(std::string_view text);
};

}  // namespace tovo
