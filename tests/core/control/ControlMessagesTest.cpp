/*
 * Pins the JSON text of control requests and responses in both directions. Encoding has to give
 * exact bytes, compact and with sorted keys, and decoding has to give back an equal value or a
 * ControlDecodingError. The request tests go through tables with the help of decodedRequest and
 * decodingError, which unwrap the decoder's variant. Several response tests start from
 * weekdayStatusWithOneHold and change a field, so an edit to that sample also changes the literal
 * texts expected of it.
 */
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"

namespace tovo {
namespace {

// Unwraps a decoded request for comparison. A failed decode is recorded as a test failure with its
// description, and a status request stands in for the result, so a table loop goes on to its next
// row instead of ending in an exception from std::get.
ControlRequest decodedRequest(std::string_view text) {
    auto decoded = ControlRequest::decode(text);
    if (const auto* error = std::get_if<ControlDecodingError>(&decoded)) {
        ADD_FAILURE() << text << " did not decode: " << error->description;
        return ControlRequest::status();
    }
    return std::get<ControlRequest>(decoded);
}

// Gives the decoder's description of the error. Text that decodes after all yields "(decoded)",
// which matches none of the expected descriptions and so fails the comparison.
std::string decodingError(std::string_view text) {
    auto decoded = ControlRequest::decode(text);
    if (const auto* error = std::get_if<ControlDecodingError>(&decoded)) return error->description;
    return "(decoded)";
}

// One request and its exact text, used in both directions: the request must encode to the text,
// and the text must decode to the request.
struct RequestText {
    ControlRequest request;
    std::string text;
};

TEST(ControlRequest, EncodesCompactSortedTextAndDecodesItBack) {
    // Values that are not set leave no key behind: turning on without an end has no "until", and
    // an empty schedule change is written as {}. The false in "enabled" is still written, because
    // it is set. Keys come out in alphabetical order, so a hold reads agent, id, op, pid whatever
    // the order of the arguments.
    const std::vector<RequestText> cases = {
        {ControlRequest::status(), R"({"op":"status"})"},
        {ControlRequest::turnOn(), R"({"op":"on"})"},
        {ControlRequest::turnOn(dateFromSecondsSince1970(1781020800.25)),
         R"({"op":"on","until":1781020800.25})"},
        {ControlRequest::turnOff(), R"({"op":"off"})"},
        {ControlRequest::hold("claude-code:a/b", "claude-code", 4242),
         R"({"agent":"claude-code","id":"claude-code:a/b","op":"hold","pid":4242})"},
        {ControlRequest::release("codex:é \"q\""), R"({"id":"codex:é \"q\"","op":"release"})"},
        {ControlRequest::setSchedule({.enabled = false}),
         R"({"op":"schedule","schedule":{"enabled":false}})"},
        {ControlRequest::setSchedule({}), R"({"op":"schedule","schedule":{}})"},
        {ControlRequest::setSchedule({.enabled = true,
                                      .days = std::vector<int>{1, 5},
                                      .startMinutes = 540,
                                      .endMinutes = 1080}),
         R"({"op":"schedule","schedule":{"days":[1,5],"enabled":true,"endMinutes":1080,"startMinutes":540}})"},
    };
    for (const auto& [request, text] : cases) {
        EXPECT_EQ(request.encoded(), text);
        EXPECT_EQ(decodedRequest(text), request) << text;
    }
}

TEST(ControlRequest, DecodesLenientlyWhereTheFormAllows) {
    // A key that the operation has no use for is ignored, here an id on a status request.
    EXPECT_EQ(decodedRequest(R"({"op":"status","id":"x"})"), ControlRequest::status());
    // A null counts as an absent key, so this is the same as turning on without an end.
    EXPECT_EQ(decodedRequest(R"({"op":"on","until":null})"), ControlRequest::turnOn());
    EXPECT_EQ(decodedRequest(R"({"op":"on","until":1781020800})"),
              ControlRequest::turnOn(dateFromSecondsSince1970(1781020800)));
    EXPECT_EQ(decodedRequest(R"({"op":"schedule","schedule":{"enabled":null}})"),
              ControlRequest::setSchedule({}));
    // Key order is free, and a negative pid passes, since decoding checks only that it is a 32-bit
    // integer. Whether such a process exists is not decided here.
    EXPECT_EQ(decodedRequest(R"({"pid":-7,"agent":"pi","op":"hold","id":"s","extra":[1]})"),
              ControlRequest::hold("s", "pi", -7));
}

TEST(ControlRequest, RefusesMalformedText) {
    // The description names the key at fault. 4294967296 is 2 to the power of 32 and would become
    // 0 if it were cut to 32 bits, so the range has to be checked before narrowing; 1.5 is refused
    // rather than rounded. A bad element inside "days" is reported under the name of the list, and
    // the op is case-sensitive, which makes "ON" unknown.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"op":"ON"})", "unknown op ON"},
        {R"({"op":"hold","id":"s","agent":"pi"})", "missing key pid"},
        {R"({"op":"hold","id":"s","agent":"pi","pid":4294967296})",
         "key pid is not a 32-bit integer"},
        {R"({"op":"hold","id":"s","agent":"pi","pid":1.5})", "key pid is not a 32-bit integer"},
        {R"({"op":"hold","id":7,"agent":"pi","pid":3})", "key id is not text"},
        {R"({"op":"release"})", "missing key id"},
        {R"({"op":"schedule"})", "missing key schedule"},
        {R"({"op":"schedule","schedule":[]})", "key schedule is not an object"},
        {R"({"op":"schedule","schedule":{"days":[1,"2"]}})", "key days is not a 32-bit integer"},
        {R"({"op":"schedule","schedule":{"enabled":1}})", "key enabled is not a boolean"},
        {R"({"op":"on","until":"18:00"})", "key until is not a number"},
        {R"({"op":5})", "key op is not text"},
        {R"({})", "missing key op"},
        {R"(["op","status"])", "not a JSON object"},
        {"{\"op\":\"status\"", "not valid JSON"},
        {"", "not valid JSON"},
    };
    for (const auto& [text, description] : cases) {
        EXPECT_EQ(decodingError(text), description) << text;
    }
}

// The answer goes by the kind of request and not by its content: an end one second into 1970 and a
// schedule change that sets nothing still count.
TEST(ControlRequest, LaunchesAppOnlyForRequestsThatCanTurnSomethingOn) {
    EXPECT_TRUE(ControlRequest::hold("a", "pi", 2).launchesApp());
    EXPECT_TRUE(ControlRequest::turnOn().launchesApp());
    EXPECT_TRUE(ControlRequest::turnOn(dateFromSecondsSince1970(1)).launchesApp());
    EXPECT_TRUE(ControlRequest::setSchedule({}).launchesApp());
    EXPECT_FALSE(ControlRequest::status().launchesApp());
    EXPECT_FALSE(ControlRequest::turnOff().launchesApp());
    EXPECT_FALSE(ControlRequest::release("a").launchesApp());
}

// The sample for the response tests. The schedule is filled by position as enabled, days, start
// and end, and the hold as id, agent, pid and since. The fraction .125 is exact in binary, so the
// time prints with just these digits. Both optional fields are empty and must leave no key in the
// text.
ControlStatus weekdayStatusWithOneHold() {
    return {.on = true,
            .pausedForBattery = false,
            .schedule = {true, {1, 2, 3, 4, 5}, "09:00", "18:00"},
            .holds = {{"codex:s1", "codex", 4242, dateFromSecondsSince1970(1781012345.125)}},
            .keepAwakeFailure = {},
            .until = {}};
}

TEST(ControlResponse, EncodesSuccessWithTheStatusObject) {
    EXPECT_EQ(ControlResponse{weekdayStatusWithOneHold()}.encoded(),
              R"({"ok":true,"status":{"holds":[{"agent":"codex","id":"codex:s1","pid":4242,)"
              R"("since":1781012345.125}],"on":true,"pausedForBattery":false,"schedule":{"days":)"
              R"([1,2,3,4,5],"enabled":true,"end":"18:00","start":"09:00"}}})");
}

TEST(ControlResponse, StatusReportsNoHoldsAsAnEmptyList) {
    // An empty list of holds is written as [], while the empty failure and end are left out
    // altogether. The end "24:00" is carried as plain text.
    const ControlStatus status{.on = false,
                               .pausedForBattery = true,
                               .schedule = {false, {1, 3, 5}, "00:00", "24:00"},
                               .holds = {},
                               .keepAwakeFailure = {},
                               .until = {}};
    EXPECT_EQ(ControlResponse{status}.encoded(),
              R"({"ok":true,"status":{"holds":[],"on":false,"pausedForBattery":true,"schedule":)"
              R"({"days":[1,3,5],"enabled":false,"end":"24:00","start":"00:00"}}})");
}

// Present only while a session cannot keep the machine awake; every other status reads as
// it always has.
TEST(ControlResponse, StatusCarriesWhyTheMachineIsNotHeldOnlyWhenItIsNot) {
    ControlStatus status = weekdayStatusWithOneHold();
    status.keepAwakeFailure = "systemd-inhibit: Failed to connect to bus: \"none\"";
    const ControlResponse response{status};
    EXPECT_EQ(response.encoded(),
              R"({"ok":true,"status":{"holds":[{"agent":"codex","id":"codex:s1","pid":4242,)"
              R"("since":1781012345.125}],"keepAwakeFailure":"systemd-inhibit: Failed to )"
              R"(connect to bus: \"none\"","on":true,"pausedForBattery":false,"schedule":)"
              R"({"days":[1,2,3,4,5],"enabled":true,"end":"18:00","start":"09:00"}}})");
    // The escaped quotes around none have to survive the way back as well.
    auto decoded = ControlResponse::decode(response.encoded());
    ASSERT_TRUE(std::holds_alternative<ControlResponse>(decoded));
    EXPECT_EQ(std::get<ControlResponse>(decoded), response);

    std::string wrongType = response.encoded();
    // Inserts a number in front of the failure's opening quote. The text then reads
    // "keepAwakeFailure":7,"x":"systemd-inhibit..., which is still valid JSON, so the refusal must
    // come from the type of the value and not from broken syntax.
    wrongType.replace(wrongType.find(R"("systemd)"), 0, "7,\"x\":");
    EXPECT_TRUE(std::holds_alternative<ControlDecodingError>(ControlResponse::decode(wrongType)))
        << wrongType;
}

TEST(ControlResponse, StatusCarriesTheSwitchEndLastAndOnlyWhileOneIsSet) {
    ControlStatus status = weekdayStatusWithOneHold();
    status.until = dateFromSecondsSince1970(1781020800.5);
    EXPECT_EQ(
        ControlResponse{status}.encoded(),
        R"({"ok":true,"status":{"holds":[{"agent":"codex","id":"codex:s1","pid":4242,)"
        R"("since":1781012345.125}],"on":true,"pausedForBattery":false,"schedule":{"days":)"
        R"([1,2,3,4,5],"enabled":true,"end":"18:00","start":"09:00"},"until":1781020800.5}})");
    // The list copies status.until before the loop overwrites it, so the second pass still has the
    // date. The first pass covers a status without an end.
    for (const auto& until : {std::optional<Date>(), status.until}) {
        status.until = until;
        const ControlResponse response{status};
        auto decoded = ControlResponse::decode(response.encoded());
        ASSERT_TRUE(std::holds_alternative<ControlResponse>(decoded)) << response.encoded();
        EXPECT_EQ(std::get<ControlResponse>(decoded), response);
    }
}

TEST(ControlResponse, RoundTripsStatusWithFractionalSince) {
    // Near 1781012345 neighbouring doubles lie about 0.00000024 apart, so the seven decimals of
    // the second value are already rounded when it is stored. The encoder has to write enough
    // digits to give back that same double. The value 0.1 has no exact binary form, and 1e-7 is
    // small enough to be written with an exponent.
    for (double since : {1781012345.125, 1781012345.1234567, 0.1, 1e-7}) {
        ControlStatus status = weekdayStatusWithOneHold();
        status.holds[0].since = dateFromSecondsSince1970(since);
        const ControlResponse response{status};
        auto decoded = ControlResponse::decode(response.encoded());
        ASSERT_TRUE(std::holds_alternative<ControlResponse>(decoded)) << response.encoded();
        EXPECT_EQ(std::get<ControlResponse>(decoded), response);
    }
}

// The status is written and read without a JSON tree; its text must still be the tree's, byte
// for byte, and any other spelling of the same JSON must still read.
TEST(ControlResponse, StatusTextIsTheDumpedTreesWhateverItCarries) {
    // Builds the expected text from a JSON tree, whose objects keep their keys sorted. An indent
    // of -1 gives a single compact line, and the replace handler puts U+FFFD in place of invalid
    // UTF-8 where the default would throw.
    auto treeText = [](const ControlStatus& status) {
        using nlohmann::json;
        // Starting from an explicit array gives [] when there are no holds; a default json value
        // would be dumped as null.
        json holds = json::array();
        for (const auto& hold : status.holds) {
            holds.push_back({{"agent", hold.agent},
                             {"id", hold.id},
                             {"pid", hold.pid},
                             {"since", secondsSince1970(hold.since)}});
        }
        json object = {{"holds", holds},
                       {"on", status.on},
                       {"pausedForBattery", status.pausedForBattery},
                       {"schedule",
                        {{"days", status.schedule.days},
                         {"enabled", status.schedule.enabled},
                         {"end", status.schedule.end},
                         {"start", status.schedule.start}}}};
        // The optional keys are added only when set. Assigning them late does not put them last,
        // since the tree sorts them in.
        if (status.keepAwakeFailure) object["keepAwakeFailure"] = *status.keepAwakeFailure;
        if (status.until) object["until"] = secondsSince1970(*status.until);
        return json{{"ok", true}, {"status", object}}.dump(-1, ' ', false,
                                                           json::error_handler_t::replace);
    };
    struct Case {
        std::string name;
        ControlStatus status;
        // False where encoding changes the content, so that the decoded status cannot equal the
        // one it came from.
        bool readsBack = true;
    };
    // Replaces the sample's only hold with one made from the given values and leaves the rest of
    // the status as it was.
    auto withHold = [](std::string id, std::string agent, int32_t pid, double since) {
        ControlStatus status = weekdayStatusWithOneHold();
        status.holds = {{std::move(id), std::move(agent), pid, dateFromSecondsSince1970(since)}};
        return status;
    };
    ControlStatus everything = withHold("a/b", "pi", 1, 1781012345.0);
    // The same hold twice: the text has to list both, without merging equal entries.
    everything.holds.push_back(everything.holds.front());
    everything.keepAwakeFailure = "systemd-inhibit: Failed to connect to bus";
    everything.until = dateFromSecondsSince1970(1781020800.25);
    everything.schedule.days = {};
    const std::vector<Case> cases = {
        {"plain", weekdayStatusWithOneHold()},
        {"quote and backslash", withHold("a\"b\\c", "codex", 7, 0.1)},
        {"control characters", withHold("tab\there\x01\x7f", "pi", 7, 1e-7)},
        {"UTF-8", withHold("caf\xc3\xa9 \xe2\x98\x95", "claude-code", 7, 1e20)},
        {"invalid UTF-8 is replaced", withHold("bad \xff byte", "pi", 7, 5), false},
        {"extreme numbers",
         withHold("x", "pi", std::numeric_limits<int32_t>::min(), -1781012345.5)},
        {"two holds, a failure, an end, no days", everything},
    };
    for (const auto& [name, status, readsBack] : cases) {
        const ControlResponse response{status};
        EXPECT_EQ(response.encoded(), treeText(status)) << name;
        // A status encoded alone must equal the "status" object inside the reply. Parsing the
        // expected text and dumping that member cuts it out for the comparison.
        EXPECT_EQ(status.encoded(), nlohmann::json::parse(treeText(status))["status"].dump(
                                        -1, ' ', false, nlohmann::json::error_handler_t::replace))
            << name;
        if (!readsBack) continue;
        auto decoded = ControlResponse::decode(response.encoded());
        ASSERT_TRUE(std::holds_alternative<ControlResponse>(decoded)) << name;
        EXPECT_EQ(std::get<ControlResponse>(decoded), response) << name;
    }

    const std::string canonical = ControlResponse{weekdayStatusWithOneHold()}.encoded();
    // Copies the canonical text with the first occurrence of one piece replaced. If the piece is
    // missing, the expectation names it before replace throws for the position npos.
    auto edited = [&](std::string_view from, std::string_view to) {
        std::string text = canonical;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    for (const std::string& text : {
             edited(R"("on":true)", R"("on" : true)"),
             edited(R"("codex:s1")", R"("codex:\u0073\u0031")"),
             edited("1781012345.125", "1781012345125e-3"),
             edited(R"({"agent")", R"({"pid":4242,"agent")") + "  ",
         }) {
        auto decoded = ControlResponse::decode(text);
        ASSERT_TRUE(std::holds_alternative<ControlResponse>(decoded)) << text;
        EXPECT_EQ(std::get<ControlResponse>(decoded), ControlResponse{weekdayStatusWithOneHold()})
            << text;
    }
    // What JSON forbids stays refused, however close to the usual text.
    for (const std::string& text :
         {edited("4242", "04242"), edited("[1,", "[+1,"),
          edited("1781012345.125", "1781012345.125.0"), canonical + "x"}) {
        // A leading zero, a plus sign, a second fraction and a trailing letter must each fail the
        // whole text. A reader that stopped after 1781012345.125 and skipped the extra .0 would
        // wrongly report a status.
        EXPECT_TRUE(std::holds_alternative<ControlDecodingError>(ControlResponse::decode(text)))
            << text;
    }
}

TEST(ControlResponse, EveryReportedErrorComesBackAsInvalid) {
    const std::vector<std::pair<ControlError, std::string>> cases = {
        {ControlError::notRunning(), R"({"error":"Tovo is not running","ok":false})"},
        {ControlError::transport("no reply"), R"({"error":"no reply","ok":false})"},
        {ControlError::invalid("a/b"), R"({"error":"a/b","ok":false})"},
    };
    // The text carries the message but not the kind of error. A transport error "no reply" is
    // therefore written as its message alone and read back as an invalid error with that message,
    // and the same goes for the error about Tovo not running.
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(ControlResponse{error}.encoded(), text);
        auto decoded = ControlResponse::decode(text);
        ASSERT_TRUE(std::holds_alternative<ControlResponse>(decoded));
        EXPECT_EQ(
            std::get<ControlResponse>(decoded).result,
            (std::variant<ControlStatus, ControlError>{ControlError::invalid(error.message())}));
    }
    // A failure without a message is still a complete reply, and the decoder fills in "failed".
    auto bare = ControlResponse::decode(R"({"ok":false})");
    ASSERT_TRUE(std::holds_alternative<ControlResponse>(bare));
    EXPECT_EQ(std::get<ControlError>(std::get<ControlResponse>(bare).result),
              ControlError::invalid("failed"));
}

TEST(ControlResponse, RefusesIncompleteReplies) {
    // In order: no "ok", success without a status, "ok" as text, an error that is not text, a
    // status without a schedule, a hold without "since", an "until" given as text, and text that
    // is not JSON. Neighbouring literals without a comma form one entry, so a comma added between
    // them would split a reply in two.
    for (
        const char* text : {
            R"({"status":{}})",
            R"({"ok":true})",
            R"({"ok":"true"})",
            R"({"ok":false,"error":3})",
            R"({"ok":true,"status":{"holds":[],"on":true,"pausedForBattery":false}})",
            R"({"ok":true,"status":{"holds":[{"agent":"pi","id":"x","pid":3}],"on":true,)"
            R"("pausedForBattery":false,"schedule":{"days":[],"enabled":false,"end":"1","start":"0"}}})",
            R"({"ok":true,"status":{"holds":[],"on":true,"pausedForBattery":false,"schedule":)"
            R"({"days":[],"enabled":false,"end":"1","start":"0"},"until":"18:00"}})",
            "not json",
        }) {
        EXPECT_TRUE(std::holds_alternative<ControlDecodingError>(ControlResponse::decode(text)))
            << text;
    }
}

TEST(ControlError, MessagesAreTheTextsClientsShow) {
    EXPECT_EQ(ControlError::notRunning().message(), "Tovo is not running");
    EXPECT_EQ(ControlError::invalid("bad").message(), "bad");
    EXPECT_EQ(ControlError::transport("timed out").message(), "timed out");
    // Equality looks at the kind as well as the text, though both of these show the same message.
    EXPECT_NE(ControlError::invalid("x"), ControlError::transport("x"));
}

}  // namespace
}  // namespace tovo
