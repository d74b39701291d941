/*
 * Turns the text of one JSON-RPC message into the text of its reply, or nothing, serving the tools
 * of the Model Context Protocol. `handle` parses a message twice: nlohmann's values drive the
 * logic, while the project's own parser supplies the source text of ids. `handleOne` checks the
 * envelope, `answer` picks the method, and `callTool` turns a tool call into a ControlRequest for
 * `session.send`. `reply` then joins id and outcome. The session's `clientName`, set by
 * `initialize`, goes into the hold id, so a client should initialize before it takes a hold.
 */
#include "core/mcp/MCPSession.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/design/StatusText.h"
#include "core/json/JSONDocument.h"
#include "core/platform/ProcessWatcher.h"
#include "core/text/DecimalInteger.h"

// The build passes the project's version; a build without one reports "0".
#ifndef TOVO_VERSION
#define TOVO_VERSION ""
#endif

namespace tovo {

namespace {

using nlohmann::json;

// The numbers are fixed by JSON-RPC 2.0 and clients tell failures apart by them. A tool that fails
// uses none of them: see `toolResult`.
constexpr int parseErrorCode = -32700;
constexpr int invalidRequestCode = -32600;
constexpr int methodNotFoundCode = -32601;
constexpr int invalidParamsCode = -32602;

// Writing a value back out recurses once per level, so a message nested deeper than any client
// needs is refused before it can exhaust the stack when its id is echoed.
constexpr int nestingLimit = 512;

constexpr std::string_view serverVersion =
    std::string_view(TOVO_VERSION).empty() ? std::string_view("0") : std::string_view(TOVO_VERSION);

// The order matters: `initializeResult` offers the first entry to a client that asks for an
// unknown version or for none.
constexpr std::array<const char*, 3> knownProtocolVersions = {"2025-06-18", "2025-03-26",
                                                              "2024-11-05"};

// nlohmann's object is a std::map, so keys come out sorted; "/" is never escaped.
std::string dump(const json& value) {
    // -1 keeps the output on one line, and `false` leaves non-ASCII characters as UTF-8. With
    // `replace`, invalid UTF-8 in a string becomes U+FFFD; the default handler would throw
    // instead.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Counts brackets without parsing. Up to the first syntax error the count is the true depth, and
// past one it no longer matters, because the parser refuses such text anyway.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, whatever it is. So `\"` does not end the
            // string, while in `\\"` the second backslash is the skipped one and the quote mark
            // does.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Level 512 still passes; opening level 513 refuses the message.
            if (++depth > nestingLimit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// An object or, for a batch, an array; nothing for text that is not JSON.
std::optional<json> parsedMessage(std::string_view message) {
    // This has to come before the value is built and used. A message refused here gets the same
    // "parse error" with a null id as text that is not JSON.
    if (nestsTooDeep(message)) return std::nullopt;
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
    json value = json::parse(message, nullptr, false);
    // A bare scalar such as 5 is valid JSON and passes; `handleOne` refuses it as an invalid
    // request.
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// The same message with the source text of every scalar, so that ids go back byte for byte:
// a number such as 123456789012345678901234567890 has no exact double.
std::optional<JSONNode> sourceOf(std::string_view message) {
    try {
        return JSONDocument::parse(message).root;
    } catch (const JSONParseError&) {
        // Not an error for the caller: nlohmann has already accepted the message, and `idText` can
        // do without the source.
        return std::nullopt;
    }
}

// The id as the client wrote it, when its source is at hand.
std::string idText(const json& id, const std::optional<JSONNode>& source) {
    if (source) {
        if (const auto written = source->value("id")) {
            // An id written 1e2 goes back as 1e2, where nlohmann would print it as the double
            // 100.0.
            if (written->isLiteral()) return written->literalText();
            if (written->isString()) {
                return written->raw().value_or(JSONNode::quoted(written->stringValue()));
            }
        }
    }
    // Reached without a source, and also for an id that is an object or array, which is written
    // compactly with sorted keys.
    return dump(id);
}

// A failure of the protocol itself, such as an unknown method or tool. A known tool that could not
// do its work answers with a normal result marked `isError`.
struct RPCError {
    int code;
    std::string message;
};

// A method's answer: a result object, or a JSON-RPC error.
using Outcome = std::variant<json, RPCError>;

// Keys in sorted order, as everywhere else; the id goes in as written.
std::string reply(const std::string& id, const Outcome& outcome) {
    // Built by hand because a json value would rewrite the id. `id` must already be JSON text: "7"
    // with an empty result gives {"id":7,"jsonrpc":"2.0","result":{}}.
    std::string text = "{";
    if (const auto* error = std::get_if<RPCError>(&outcome)) {
        text += "\"error\":" + dump(json{{"code", error->code}, {"message", error->message}}) + ",";
    }
    text += "\"id\":" + id + ",\"jsonrpc\":\"2.0\"";
    if (const auto* result = std::get_if<json>(&outcome)) text += ",\"result\":" + dump(*result);
    return text + "}";
}

// Null means the key is missing or `object` is not an object. A key whose value is JSON null still
// gives a pointer, so "id": null counts as having an id. The pointer is into `object` and lives no
// longer than it does.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Lets callers look up members without checking first: params or arguments that are missing or of
// another type read as empty. The fallback is static, so the reference stays valid.
const json& objectOrEmpty(const json* value) {
    static const json empty = json::object();
    return value != nullptr && value->is_object() ? *value : empty;
}

json emptySchema() {
    return {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}};
}

// The pattern guides the client and is not applied here; `minutesOfTime` makes its own check,
// which also takes 9:15.
json timeSchema(const char* description) {
    return {{"type", "string"},
            {"pattern", "^([01][0-9]|2[0-4]):(00|30)$"},
            {"description", description}};
}

// No field is listed as required, which matches `scheduleChange`, where a missing field stays
// unset.
json scheduleSchema() {
    json properties = json::object();
    properties["enabled"] = {{"type", "boolean"}};
    properties["days"] = {{"type", "array"},
                          {"description", "Weekdays, 0 = Sunday to 6 = Saturday"},
                          {"items", {{"type", "integer"}, {"minimum", 0}, {"maximum", 6}}}};
    properties["from"] = timeSchema("Start, HH:MM in 30-minute steps");
    properties["to"] = timeSchema("End, HH:MM in 30-minute steps, after from");
    return {
        {"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
}

// The bound agrees with the check in `turnOnRequest`, which refuses 0; change the two together.
json turnOnSchema() {
    json properties = json::object();
    properties["minutes"] = {
        {"type", "number"},
        {"exclusiveMinimum", 0},
        {"description", "Turn off again after this many minutes; leave out to stay on"}};
    return {
        {"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
}

json tool(const char* name, const char* description, json schema) {
    return {{"name", name}, {"description", description}, {"inputSchema", std::move(schema)}};
}

// Built on the first call and shared afterwards. The names must match the ones `toolRequest`
// compares with, or a listed tool is answered as unknown.
const json& toolList() {
    static const json tools = json::array({
        tool("tovo_status",
             "Whether Tovo is keeping the computer awake, its schedule, and which agents hold it.",
             emptySchema()),
        tool("tovo_hold",
             "Turn Tovo on while you work. It turns off again after tovo_release or when you "
             "exit, unless the user or their schedule had it on.",
             emptySchema()),
        tool("tovo_release",
             "Hand Tovo back. It turns off once no agent holds it, unless the user or their "
             "schedule had it on.",
             emptySchema()),
        tool("tovo_turn_on",
             "Turn on the user's own switch, which also keeps chat apps from showing them away. "
             "Only when the user asks. With minutes, it turns off again after that long.",
             turnOnSchema()),
        tool("tovo_turn_off", "Turn off the user's own switch. Only when the user asks.",
             emptySchema()),
        tool("tovo_set_schedule",
             "Change the schedule that turns Tovo on and off. Fields left out stay as they are.",
             scheduleSchema()),
    });
    return tools;
}

// Success and failure are both JSON-RPC results; `isError` tells them apart. The content is a
// list, here of a single text item.
json toolResult(std::string text, bool isError) {
    return {{"content", json::array({{{"text", std::move(text)}, {"type", "text"}}})},
            {"isError", isError}};
}

// "H:MM" or "HH:MM" as minutes after midnight, up to 24:00.
std::optional<int> minutesOfTime(const std::string& text) {
    std::vector<std::string_view> pieces;
    const std::string_view rest(text);
    size_t start = 0;
    // "9:30" gives "9" and then "30": for the last piece `find` returns npos, which `min` cuts to
    // the length, and `start` then passes the end and stops the loop.
    while (start <= rest.size()) {
        const size_t colon = std::min(rest.find(':', start), rest.size());
        if (colon > start) pieces.push_back(rest.substr(start, colon - start));
        start = colon + 1;
    }
    // Minutes need two characters, hours do not: "9:05" passes and "9:5" is refused.
    if (pieces.size() != 2 || pieces[1].size() != 2) return std::nullopt;
    const auto hours = decimalInteger<int64_t>(pieces[0]);
    const auto minutes = decimalInteger<int64_t>(pieces[1]);
    if (!hours || !minutes || *hours > 24 || *minutes > 59) return std::nullopt;
    const int64_t total = *hours * 60 + *minutes;
    // 24:00 is 1440 and passes. 24:30 passes the separate limits on hours and minutes but comes to
    // 1470, so it is refused here.
    if (total > 1440) return std::nullopt;
    return static_cast<int>(total);
}

std::optional<std::vector<int>> weekdayList(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<int> days;
    for (const auto& element : value) {
        // A number written with a fraction, such as 1.0, is a float to nlohmann and is refused.
        if (!element.is_number_integer()) return std::nullopt;
        // Large values are compared unsigned, before any conversion: 18446744073709551615 read as
        // int64_t would turn into -1 and pass as a small number.
        if (element.is_number_unsigned()) {
            if (element.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
            days.push_back(static_cast<int>(element.get<uint64_t>()));
        } else {
            const auto day = element.get<int64_t>();
            if (day < INT32_MIN || day > INT32_MAX) return std::nullopt;
            days.push_back(static_cast<int>(day));
        }
    }
    return days;
}

// The tool's arguments as a schedule change, or the text of the first argument that is wrong.
std::variant<ScheduleChange, std::string> scheduleChange(const json& arguments) {
    ScheduleChange change;
    // Missing and null differ: a missing field stays unset, while "enabled": null is refused as
    // not a boolean.
    if (const json* enabled = member(arguments, "enabled")) {
        if (!enabled->is_boolean()) return std::string("enabled is true or false");
        change.enabled = enabled->get<bool>();
    }
    if (const json* days = member(arguments, "days")) {
        change.days = weekdayList(*days);
        // An unset field stands for "leave as it is", so a list that failed to convert must stop
        // here or it would look like one left out. The times below follow the same rule.
        if (!change.days) return std::string("days is a list of 0 to 6, Sunday first");
    }
    // Member pointers let one body serve both times; when both are wrong, "from" is the one
    // reported.
    for (const auto& [key, field] : {std::pair{"from", &ScheduleChange::startMinutes},
                                     std::pair{"to", &ScheduleChange::endMinutes}}) {
        const json* time = member(arguments, key);
        if (time == nullptr) continue;
        change.*field = time->is_string() ? minutesOfTime(time->get<std::string>()) : std::nullopt;
        if (!(change.*field)) return std::string(key) + " is a time like 09:00";
    }
    return change;
}

// On, or on for the given minutes.
std::variant<ControlRequest, std::string> turnOnRequest(const json& arguments) {
    const json* minutes = member(arguments, "minutes");
    if (minutes == nullptr) return ControlRequest::turnOn();
    // The type test goes first because `get<double>` throws for a string.
    if (!minutes->is_number() || !(minutes->get<double>() > 0)) {
        return std::string("minutes is a number above 0");
    }
    const auto now = std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
    // The request carries the moment to turn off, not a length. Fractions count: 1.5 minutes is 90
    // seconds from now.
    return ControlRequest::turnOn(now + Seconds{minutes->get<double>() * 60});
}

// Besides building the result, stores the client's name in the session. A missing, empty or
// non-string name leaves the earlier one in place.
json initializeResult(const json& params, std::string& clientName) {
    const json& clientInfo = objectOrEmpty(member(params, "clientInfo"));
    if (const json* name = member(clientInfo, "name");
        name != nullptr && name->is_string() && !name->get<std::string>().empty()) {
        clientName = name->get<std::string>();
    }
    std::string version = knownProtocolVersions.front();
    if (const json* asked = member(params, "protocolVersion");
        asked != nullptr && asked->is_string()) {
        // A known version is echoed back, so a client asking for 2024-11-05 gets it; for any other
        // the first entry stands.
        for (const char* known : knownProtocolVersions) {
            if (asked->get<std::string>() == known) version = known;
        }
    }
    return {{"protocolVersion", version},
            {"capabilities", {{"tools", json::object()}}},
            {"serverInfo", {{"name", "tovo"}, {"version", serverVersion}}},
            {"instructions",
             "Tovo keeps this computer awake. Take tovo_hold before long unattended work and "
             "tovo_release after; the switch tools change the user's own setting, so use them "
             "only when asked."}};
}

// The request a tool stands for, or the text of a failure that needs no request.
using ToolRequest = std::variant<ControlRequest, std::string>;

// Three outcomes, which `callTool` treats differently: a request to send, a text that becomes a
// failed tool result, or nothing for a name that is no tool.
std::optional<ToolRequest> toolRequest(const std::string& name, const json& arguments,
                                       const MCPSession& session) {
    // Hold and release must build the same id to mean the same hold, so both take it from here.
    // Client "x" with process 42 gives "x:mcp-42".
    const std::string holdID = session.clientName + ":mcp-" + std::to_string(session.agentPID);
    if (name == "tovo_status") return ControlRequest::status();
    if (name == "tovo_turn_on") return turnOnRequest(arguments);
    if (name == "tovo_turn_off") return ControlRequest::turnOff();
    if (name == "tovo_hold") {
        if (!canBeAgentProcess(session.agentPID))
            return std::string("no agent process to tie the hold to");
        return ControlRequest::hold(holdID, session.clientName, session.agentPID);
    }
    if (name == "tovo_release") return ControlRequest::release(holdID);
    if (name == "tovo_set_schedule") {
        auto change = scheduleChange(arguments);
        if (auto* text = std::get_if<std::string>(&change)) return std::move(*text);
        return ControlRequest::setSchedule(std::get<ScheduleChange>(std::move(change)));
    }
    return std::nullopt;
}

Outcome callTool(const json& params, MCPSession& session) {
    const json* name = member(params, "name");
    if (name == nullptr || !name->is_string())
        return RPCError{invalidParamsCode, "missing tool name"};
    const std::string toolName = name->get<std::string>();
    const auto request = toolRequest(toolName, objectOrEmpty(member(params, "arguments")), session);
    if (!request) return RPCError{invalidParamsCode, "unknown tool " + toolName};
    // Bad arguments end here, before anything is sent.
    if (const auto* failure = std::get_if<std::string>(&*request))
        return toolResult(*failure, true);

    const auto answer = session.send(std::get<ControlRequest>(*request));
    // A refusal from the other side is also a tool result, so its message reaches the agent as the
    // tool's output.
    if (const auto* error = std::get_if<ControlError>(&answer)) {
        return toolResult(error->message(), true);
    }
    return toolResult(MCPSession::toolText(std::get<ControlStatus>(answer)), false);
}

// Sees requests only, since `handleOne` drops notifications first. Method names must match
// exactly.
Outcome answer(const std::string& method, const json& params, MCPSession& session) {
    if (method == "initialize") return initializeResult(params, session.clientName);
    if (method == "ping") return json::object();
    if (method == "tools/list") return json{{"tools", toolList()}};
    if (method == "tools/call") return callTool(params, session);
    return RPCError{methodNotFoundCode, "method not found: " + method};
}

// The reply to one request, or nothing for a notification.
std::optional<std::string> handleOne(const json& object, const std::optional<JSONNode>& source,
                                     MCPSession& session) {
    // Without an object there is no id to read, so the reply carries null.
    if (!object.is_object()) return reply("null", RPCError{invalidRequestCode, "invalid request"});
    const json* id = member(object, "id");
    const json* method = member(object, "method");
    // With an id this is a faulty request and gets an error; without one, as in {}, it is passed
    // over in silence.
    if (method == nullptr || !method->is_string()) {
        if (id == nullptr) return std::nullopt;
        return reply(idText(*id, source), RPCError{invalidRequestCode, "invalid request"});
    }
    // The method is not run either: a "tools/call" without an id has no effect.
    if (id == nullptr) return std::nullopt;  // a notification, answered by nobody

    return reply(idText(*id, source), answer(method->get<std::string>(),
                                             objectOrEmpty(member(object, "params")), session));
}

}  // namespace

MCPSession::MCPSession(int32_t agentProcess, Send sender)
    : agentPID(agentProcess), send(std::move(sender)) {}

// A summary for reading, then on a new line the encoded status.
std::string MCPSession::toolText(const ControlStatus& status) {
    return StatusText::summary(status) + "\n" + status.encoded();
}

// For a message given up on because of its length: its id is unknown, hence null.
std::string MCPSession::tooLongReply(std::size_t limit) {
    return reply("null", RPCError{invalidRequestCode, "message too long: more than " +
                                                          std::to_string(limit) + " bytes"});
}

// Nothing returned means that nothing is to be sent back.
std::optional<std::string> MCPSession::handle(std::string_view message) {
    const auto parsed = parsedMessage(message);
    if (!parsed) return reply("null", RPCError{parseErrorCode, "parse error"});
    const auto source = sourceOf(message);
    if (!parsed->is_array()) return handleOne(*parsed, source, *this);

    // A batch, which the 2025-03-26 revision asks servers to take: one reply per request in
    // it, none for its notifications, and none at all when only notifications came.
    if (parsed->empty()) return reply("null", RPCError{invalidRequestCode, "invalid request"});
    // Without a source the list is empty, the index test below fails for each element, and the ids
    // are written by `dump`.
    const auto sources = source ? source->elements() : std::vector<JSONNode>{};
    std::vector<std::string> replies;
    // Elements run in order, so an `initialize` in the batch sets the client name for the tool
    // calls after it.
    for (std::size_t index = 0; index < parsed->size(); ++index) {
        const std::optional<JSONNode> elementSource =
            index < sources.size() ? std::optional(sources[index]) : std::nullopt;
        if (auto answered = handleOne((*parsed)[index], elementSource, *this)) {
            replies.push_back(std::move(*answered));
        }
    }
    if (replies.empty()) return std::nullopt;
    std::string batch = "[";
    for (const auto& answered : replies) {
        // A size above 1 means a reply already follows the bracket, so the first one gets no
        // comma.
        if (batch.size() > 1) batch += ',';
        batch += answered;
    }
    return batch + "]";
}

}  // namespace tovo
