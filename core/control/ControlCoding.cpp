// The JSON text form shared by both ends of the control socket: compact, keys sorted, "/"
// unescaped, points in time as seconds since 1970 with their fraction.
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"
#include "core/control/ControlStatus.h"

namespace tovo {

namespace {

using nlohmann::json;

// nlohmann's object is a std::map, so keys come out sorted; invalid UTF-8 in outside texts
// is replaced rather than failing the whole reply.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Thrown by the readers below and caught in the two decode functions, which hand its description
// on as a ControlDecodingError.
struct Failure {
    std::string description;
};

// A reader over one JSON object that turns every shape error into a description.
class Fields {
public:
    // Keeps a reference, so the JSON object must outlive the reader; the decode functions hold the
    // parsed tree in a local for this reason.
    explicit Fields(const json& object) : object_(object) {}

    // A missing key and null both count as absent.
    const json* optional(const char* key) const {
        auto it = object_.find(key);
        return it == object_.end() || it->is_null() ? nullptr : &*it;
    }
    // Null fails like a missing key, so the value returned is never null, but its type is still
    // unchecked.
    const json& required(const char* key) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) throw Failure{std::string("missing key ") + key};
        return *it;
    }
    std::string text(const char* key) const { return asText(required(key), key); }
    bool boolean(const char* key) const { return asBoolean(required(key), key); }
    int32_t int32(const char* key) const { return asInt32(required(key), key); }

    // The key serves only to name the value in the error; the lookup has already happened.
    static std::string asText(const json& value, const char* key) {
        if (!value.is_string()) throw Failure{std::string("key ") + key + " is not text"};
        return value.get<std::string>();
    }
    static bool asBoolean(const json& value, const char* key) {
        if (!value.is_boolean()) throw Failure{std::string("key ") + key + " is not a boolean"};
        return value.get<bool>();
    }
    static int32_t asInt32(const json& value, const char* key) {
        constexpr auto low = std::numeric_limits<int32_t>::min();
        constexpr auto high = std::numeric_limits<int32_t>::max();
        // The parser stores non-negative integers as unsigned, and is_number_integer() is true for
        // those too, so this test has to come first. Read as int64_t, 18446744073709551615 would
        // wrap to -1 and pass the range check. As it is, 2147483648 is refused, and so is 1.0,
        // which is stored as a floating-point number.
        if (value.is_number_unsigned()) {
            if (value.get<uint64_t>() <= static_cast<uint64_t>(high)) {
                return static_cast<int32_t>(value.get<uint64_t>());
            }
        } else if (value.is_number_integer()) {
            const auto number = value.get<int64_t>();
            if (number >= low && number <= high) return static_cast<int32_t>(number);
        }
        throw Failure{std::string("key ") + key + " is not a 32-bit integer"};
    }
    static double asNumber(const json& value, const char* key) {
        // Integers pass as well, so a time sent as 1700000000 reads the same as 1700000000.0.
        if (!value.is_number()) throw Failure{std::string("key ") + key + " is not a number"};
        return value.get<double>();
    }
    // One bad element fails the whole array, and the error names the array's key, not the
    // position. Values are checked for 32 bits only, not for being sensible days.
    static std::vector<int> asIntegers(const json& value, const char* key) {
        if (!value.is_array()) throw Failure{std::string("key ") + key + " is not an array"};
        std::vector<int> result;
        result.reserve(value.size());
        for (const auto& element : value)
            result.push_back(asInt32(element, key));
        return result;
    }
    // Hands back the same reference rather than a copy, so that it can be checked and wrapped in a
    // Fields in one expression.
    static const json& asObject(const json& value, const char* key) {
        if (!value.is_object()) throw Failure{std::string("key ") + key + " is not an object"};
        return value;
    }

private:
    const json& object_;
};

json parseObject(std::string_view text) {
    // With exceptions turned off, malformed text comes back as a discarded value, which becomes a
    // Failure like every other shape error.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) throw Failure{"not valid JSON"};
    if (!value.is_object()) throw Failure{"not a JSON object"};
    return value;
}

// Only fields that are set get a key, and decodeScheduleChange() reads a missing key back as
// unset. An empty list of days is still written, as [], and so stays distinct from no days given.
json encode(const ScheduleChange& change) {
    json object = json::object();
    if (change.days) object["days"] = *change.days;
    if (change.enabled) object["enabled"] = *change.enabled;
    if (change.endMinutes) object["endMinutes"] = *change.endMinutes;
    if (change.startMinutes) object["startMinutes"] = *change.startMinutes;
    return object;
}

// A key that is absent or null leaves its field unset, while one of the wrong type fails the whole
// change. Unknown keys are ignored.
ScheduleChange decodeScheduleChange(const json& object) {
    const Fields fields(Fields::asObject(object, "schedule"));
    ScheduleChange change;
    if (const auto* value = fields.optional("enabled")) {
        change.enabled = Fields::asBoolean(*value, "enabled");
    }
    if (const auto* value = fields.optional("days")) {
        change.days = Fields::asIntegers(*value, "days");
    }
    if (const auto* value = fields.optional("startMinutes")) {
        change.startMinutes = Fields::asInt32(*value, "startMinutes");
    }
    if (const auto* value = fields.optional("endMinutes")) {
        change.endMinutes = Fields::asInt32(*value, "endMinutes");
    }
    return change;
}

// Every round trip carries a status reply, and building a JSON tree for it costs more than the
// exchange's system calls. So the status is written straight into its text, in exactly the
// bytes dump() gives for the tree, and a reply in exactly those bytes is read straight back;
// anything else (escapes, other spacing or order) goes the general way.

// Text that dump() writes as it is, between quotes.
bool isPlain(std::string_view text) {
    // Bytes beyond ASCII fail whether char is signed or not: they are either negative or above
    // 0x7f. They go through dump(), which replaces invalid UTF-8. An empty text is plain.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

// Appends to the caller's string without clearing it, which lets ControlResponse::encoded() put
// its own text around the status. Keys are written by hand in sorted order, so a new one must go
// in its alphabetical place, and StatusReader and decodeStatus() must learn it too.
class StatusWriter {
public:
    explicit StatusWriter(std::string& out) : out_(out) {}

    void write(const ControlStatus& status) {
        out_.append("{\"holds\":[");
        for (std::size_t index = 0; index < status.holds.size(); ++index) {
            const auto& hold = status.holds[index];
            out_.append(index == 0 ? "{\"agent\":" : ",{\"agent\":");
            text(hold.agent);
            out_.append(",\"id\":");
            text(hold.id);
            out_.append(",\"pid\":");
            integer(hold.pid);
            out_.append(",\"since\":");
            number(secondsSince1970(hold.since));
            out_.push_back('}');
        }
        out_.push_back(']');
        // Absent while all is well, so a status without trouble reads as it always has.
        if (status.keepAwakeFailure) {
            out_.append(",\"keepAwakeFailure\":");
            text(*status.keepAwakeFailure);
        }
        out_.append(",\"on\":");
        boolean(status.on);
        out_.append(",\"pausedForBattery\":");
        boolean(status.pausedForBattery);
        out_.append(",\"schedule\":{\"days\":[");
        for (std::size_t index = 0; index < status.schedule.days.size(); ++index) {
            if (index > 0) out_.push_back(',');
            integer(status.schedule.days[index]);
        }
        out_.append("],\"enabled\":");
        boolean(status.schedule.enabled);
        out_.append(",\"end\":");
        text(status.schedule.end);
        out_.append(",\"start\":");
        text(status.schedule.start);
        out_.push_back('}');
        // Left out while unused, so readers that know nothing of it see the text they always saw.
        if (status.until) {
            out_.append(",\"until\":");
            number(secondsSince1970(*status.until));
        }
        out_.push_back('}');
    }

private:
    void text(const std::string& value) {
        // Escapes and replacements are left to dump(), which adds the quotes itself.
        if (!isPlain(value)) {
            out_.append(dump(value));
            return;
        }
        out_.push_back('"');
        out_.append(value);
        out_.push_back('"');
    }
    void integer(int value) {
        // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room
        // and its error needs no check.
        char digits[16];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    // Goes through dump() because the bytes must match: it writes 5.0 where std::to_chars would
    // write 5.
    void number(double value) { out_.append(dump(value)); }
    void boolean(bool value) { out_.append(value ? "true" : "false"); }

    std::string& out_;
};

// Reads a status in exactly the text StatusWriter gives; nothing for any other text.
class StatusReader {
public:
    // Only a view is kept, so the text must outlive the reader. Each step below takes its part off
    // the front of rest_.
    explicit StatusReader(std::string_view text) : rest_(text) {}

    // An empty result means only that the text has another form, not that it is wrong;
    // ControlResponse::decode() then parses it in full. Error replies leave at the first take(),
    // and text left over at the end counts as a mismatch.
    std::optional<ControlResponse> response() {
        if (!take("{\"ok\":true,\"status\":")) return std::nullopt;
        auto read = status();
        if (!read || !take("}") || !rest_.empty()) return std::nullopt;
        return ControlResponse{std::move(*read)};
    }

private:
    std::optional<ControlStatus> status() {
        ControlStatus status;
        if (!take("{\"holds\":[")) return std::nullopt;
        // The empty list is tried first, because the loop insists on a hold at its start and after
        // each comma. That also refuses a trailing comma.
        if (!take("]")) {
            do {
                auto read = hold();
                if (!read) return std::nullopt;
                status.holds.push_back(std::move(*read));
            } while (take(","));
            if (!take("]")) return std::nullopt;
        }
        // The optional is filled only once its key has matched, so without the key it stays unset.
        // If the text then fails to read, the whole status is dropped with it.
        if (take(",\"keepAwakeFailure\":") && !text(status.keepAwakeFailure.emplace())) {
            return std::nullopt;
        }
        // The chain follows the order of the text and stops at the first mismatch, so its parts
        // cannot be rearranged.
        if (!take(",\"on\":") || !boolean(status.on) || !take(",\"pausedForBattery\":") ||
            !boolean(status.pausedForBattery) || !take(",\"schedule\":{\"days\":[")) {
            return std::nullopt;
        }
        if (!take("]")) {
            do {
                // The number is read straight into the new element; a failure discards the entire
                // status, so no half-read entry gets out.
                if (!integer(status.schedule.days.emplace_back())) return std::nullopt;
            } while (take(","));
            if (!take("]")) return std::nullopt;
        }
        if (!take(",\"enabled\":") || !boolean(status.schedule.enabled) || !take(",\"end\":") ||
            !text(status.schedule.end) || !take(",\"start\":") || !text(status.schedule.start) ||
            !take("}")) {
            return std::nullopt;
        }
        // Works as for keepAwakeFailure: no key, no value.
        if (take(",\"until\":") && !date(status.until.emplace())) return std::nullopt;
        if (!take("}")) return std::nullopt;
        return status;
    }

    std::optional<ControlStatus::Hold> hold() {
        ControlStatus::Hold hold;
        if (!take("{\"agent\":") || !text(hold.agent) || !take(",\"id\":") || !text(hold.id) ||
            !take(",\"pid\":") || !integer(hold.pid) || !take(",\"since\":") || !date(hold.since) ||
            !take("}")) {
            return std::nullopt;
        }
        return hold;
    }

    // Consumes nothing unless all of expected matches, which is what lets callers use it to test
    // for an optional key.
    bool take(std::string_view expected) {
        if (!rest_.starts_with(expected)) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    bool text(std::string& value) {
        if (!take("\"")) return false;
        // The first quote is taken as the end. For an escaped quote, as in a\"b, the part before
        // it ends in a backslash, which isPlain() refuses, so the text goes the general way.
        const auto end = rest_.find('"');
        if (end == std::string_view::npos || !isPlain(rest_.substr(0, end))) return false;
        value.assign(rest_.substr(0, end));
        rest_.remove_prefix(end + 1);
        return true;
    }
    bool boolean(bool& value) {
        if (take("true")) {
            value = true;
        } else if (take("false")) {
            value = false;
        } else {
            return false;
        }
        return true;
    }
    // A number counts only when writing it back gives the very same text, which rules out
    // the forms JSON forbids (leading zeros, a plus sign) that from_chars would take.
    bool integer(int32_t& value) {
        const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        // Covers values outside 32 bits as well as text that is no number.
        if (error != std::errc{}) return false;
        char digits[16];
        const std::string_view read(rest_.data(), static_cast<std::size_t>(end - rest_.data()));
        const std::string_view written(digits,
                                       std::to_chars(digits, digits + sizeof digits, value).ptr);
        // For example, 007 reads as 7 and is written back as 7, so it is refused, as is -0. For
        // 1.5 only the 1 is read, and the caller then fails on the point.
        if (read != written) return false;
        rest_.remove_prefix(read.size());
        return true;
    }
    bool date(Date& value) {
        double seconds = 0;
        const auto [end, error] =
            std::from_chars(rest_.data(), rest_.data() + rest_.size(), seconds);
        if (error != std::errc{}) return false;
        const std::string_view read(rest_.data(), static_cast<std::size_t>(end - rest_.data()));
        // The same test as for integers, but against dump(), which wrote the number. A time
        // without a fraction, such as 1700000000, would be written back as 1700000000.0 and so
        // goes the general way; inf, which from_chars accepts, is written as null and refused too.
        if (read != dump(seconds)) return false;
        rest_.remove_prefix(read.size());
        value = dateFromSecondsSince1970(seconds);
        return true;
    }

    std::string_view rest_;
};

// Absent and null both give no date, but a value that is not a number throws instead of passing
// for absent.
std::optional<Date> optionalDate(const Fields& fields, const char* key) {
    const json* value = fields.optional(key);
    if (value == nullptr) return std::nullopt;
    return dateFromSecondsSince1970(Fields::asNumber(*value, key));
}

// The general way for a status: any key order and spacing will do, and unknown keys are ignored.
// It must fill the same fields as StatusReader, or the result would depend on how the reply was
// spelled.
ControlStatus decodeStatus(const json& object) {
    const Fields fields(Fields::asObject(object, "status"));
    ControlStatus status;
    const auto& holds = fields.required("holds");
    if (!holds.is_array()) throw Failure{"key holds is not an array"};
    for (const auto& element : holds) {
        const Fields hold(Fields::asObject(element, "holds"));
        // Filled by position, with id first although agent comes first in the text. Both are
        // strings, so swapping them would still compile.
        status.holds.push_back(
            {hold.text("id"), hold.text("agent"), hold.int32("pid"),
             dateFromSecondsSince1970(Fields::asNumber(hold.required("since"), "since"))});
    }
    if (const auto* failure = fields.optional("keepAwakeFailure")) {
        status.keepAwakeFailure = Fields::asText(*failure, "keepAwakeFailure");
    }
    status.on = fields.boolean("on");
    status.pausedForBattery = fields.boolean("pausedForBattery");
    const Fields schedule(Fields::asObject(fields.required("schedule"), "schedule"));
    status.schedule.days = Fields::asIntegers(schedule.required("days"), "days");
    status.schedule.enabled = schedule.boolean("enabled");
    status.schedule.end = schedule.text("end");
    status.schedule.start = schedule.text("start");
    status.until = optionalDate(fields, "until");
    return status;
}

// Joins several lambdas into one callable, from which std::visit picks the overload for the
// alternative held. The guide below lets the types be deduced from the braces.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// Status, TurnOff and Release give false, and so will a new kind of request until it is added
// here.
bool ControlRequest::launchesApp() const {
    return std::holds_alternative<Hold>(value) || std::holds_alternative<TurnOn>(value) ||
           std::holds_alternative<SetSchedule>(value);
}

std::string ControlRequest::encoded() const {
    // The order of keys in the braces below has no effect, since the JSON object sorts them: a
    // hold is sent as agent, id, op, pid.
    return dump(std::visit(
        Overloaded{
            [](const Status&) {
                // The double braces matter: a list of pairs that start with text becomes an
                // object, while a single pair of braces would make the array ["op","status"].
                return json{{"op", "status"}};
            },
            [](const TurnOn& on) {
                json object{{"op", "on"}};
                if (on.until) object["until"] = secondsSince1970(*on.until);
                return object;
            },
            [](const TurnOff&) {
                return json{{"op", "off"}};
            },
            [](const Hold& hold) {
                return json{
                    {"agent", hold.agent}, {"id", hold.id}, {"op", "hold"}, {"pid", hold.pid}};
            },
            [](const Release& release) {
                return json{{"id", release.id}, {"op", "release"}};
            },
            [](const SetSchedule& set) {
                return json{{"op", "schedule"}, {"schedule", encode(set.change)}};
            },
        },
        value));
}

// The op decides which other keys are required, and keys it does not use are ignored. Shape errors
// thrown on the way come back as a value.
std::variant<ControlRequest, ControlDecodingError> ControlRequest::decode(std::string_view text) {
    try {
        const json object = parseObject(text);
        const Fields fields(object);
        const std::string op = fields.text("op");
        if (op == "status") return status();
        if (op == "on") return turnOn(optionalDate(fields, "until"));
        if (op == "off") return turnOff();
        if (op == "schedule") return setSchedule(decodeScheduleChange(fields.required("schedule")));
        // C++ leaves the order of evaluating arguments open, so when several keys are bad, which
        // one the error names is not fixed.
        if (op == "hold") return hold(fields.text("id"), fields.text("agent"), fields.int32("pid"));
        if (op == "release") return release(fields.text("id"));
        return ControlDecodingError{"unknown op " + op};
    } catch (const Failure& failure) {
        return ControlDecodingError{failure.description};
    }
}

// The bare status, without the "ok" envelope that ControlResponse::encoded() adds.
std::string ControlStatus::encoded() const {
    std::string text;
    StatusWriter(text).write(*this);
    return text;
}

std::string ControlResponse::encoded() const {
    if (const auto* status = std::get_if<ControlStatus>(&result)) {
        // StatusReader::response() expects exactly this opening and the closing brace. If they
        // were changed on one side only, replies would still decode, but each would take the
        // slower way.
        std::string text = "{\"ok\":true,\"status\":";
        StatusWriter(text).write(*status);
        text.push_back('}');
        return text;
    }
    return dump(json{{"error", std::get<ControlError>(result).message()}, {"ok", false}});
}

std::variant<ControlResponse, ControlDecodingError> ControlResponse::decode(std::string_view text) {
    // Tried first, since it builds no JSON tree; whatever it declines is parsed from the start
    // below.
    if (auto response = StatusReader(text).response()) return std::move(*response);
    try {
        const json object = parseObject(text);
        const Fields fields(object);
        if (fields.boolean("ok")) return ControlResponse{decodeStatus(fields.required("status"))};
        const json* error = fields.optional("error");
        // A reported error is still a successful decode: it arrives inside the response, with
        // "failed" standing in when no text was sent. Only a malformed reply, such as one without
        // "ok", gives a ControlDecodingError.
        return ControlResponse{
            ControlError::invalid(error ? Fields::asText(*error, "error") : "failed")};
    } catch (const Failure& failure) {
        return ControlDecodingError{failure.description};
    }
}

}  // namespace tovo
