// Feeds arbitrary bytes to the MCP session, line by line as the server reads them, and checks
// that every reply is one JSON-RPC response object, or a batch's non-empty array of them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/mcp/MCPSession.h"
#include "core/text/UTF8.h"

namespace {

using tovo::ControlError;
using tovo::ControlRequest;
using tovo::ControlStatus;

// Answers like an application would, echoing the request's texts back into the status so
// they pass through the status encoder and the summary too.
std::variant<ControlStatus, ControlError> answer(const ControlRequest& request) {
    if (const auto* hold = std::get_if<ControlRequest::Hold>(&request.value)) {
        ControlStatus status;
        status.on = true;
        status.holds.push_back({hold->id, hold->agent, hold->pid, {}});
        return status;
    }
    if (const auto* set = std::get_if<ControlRequest::SetSchedule>(&request.value)) {
        ControlStatus status;
        status.schedule.enabled = set->change.enabled.value_or(true);
        status.schedule.days = set->change.days.value_or(std::vector<int>{});
        status.schedule.start = std::to_string(set->change.startMinutes.value_or(0));
        status.schedule.end = std::to_string(set->change.endMinutes.value_or(0));
        return status;
    }
    if (std::holds_alternative<ControlRequest::TurnOff>(request.value)) {
        return ControlError::notRunning();
    }
    return ControlStatus{};
}

void check(bool condition) {
    if (!condition) std::abort();
}

void checkResponse(const nlohmann::json& object) {
    check(object.is_object());
    check(object.contains("id"));
    check(object.value("jsonrpc", "") == "2.0");
    check(object.contains("result") != object.contains("error"));
}

void checkReply(const std::string& reply) {
    const auto parsed = nlohmann::json::parse(reply, nullptr, false);
    if (parsed.is_array()) {
        check(!parsed.empty());
        for (const auto& element : parsed)
            checkResponse(element);
    } else {
        checkResponse(parsed);
    }
    check(reply.find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    tovo::MCPSession session(static_cast<int32_t>(size % 4), answer);
    size_t start = 0;
    while (start < input.size()) {
        const size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        // Raw bytes as a caller might pass them, and the repaired text the server passes.
        if (const auto reply = session.handle(line)) checkReply(*reply);
        if (const auto reply = session.handle(tovo::repairedUTF8(line))) checkReply(*reply);
    }
    return 0;
}
