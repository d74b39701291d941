#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/control/ControlError.h"
#include "core/control/ControlRequest.h"
#include "core/control/ControlStatus.h"

namespace tovo {

// The protocol side of Tovo's MCP server: takes one JSON-RPC message at a time and answers it.
// Every tool call becomes one control request that `send` delivers to the application.
struct MCPSession {
    using Send = std::function<std::variant<ControlStatus, ControlError>(const ControlRequest&)>;

    MCPSession(int32_t agentPID, Send send);

    // The reply to one message (without its line end) as compact JSON text, or nothing for a
    // notification; a batch gets an array of replies. An "initialize" that names the client changes
    // `clientName`.
    std::optional<std::string> handle(std::string_view message);

    // What a tool answers with a status: a summary line, then the status as the control channel
    // writes it.
    static std::string toolText(const ControlStatus& status);
    // The reply to a message that was not read because it is longer than limit bytes; its id
    // is unknown, so the reply has none.
    static std::string tooLongReply(std::size_t limit);

    int32_t agentPID;  // holds are tied to this process
    Send send;
    std::string clientName = "agent";  // names the holds
};

}  // namespace tovo
