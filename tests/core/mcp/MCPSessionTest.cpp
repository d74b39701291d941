/*
 * Tests the session that turns one message text into at most one reply text and passes tool calls
 * on to the application. A fixture stands in for the application: it records each request and
 * returns a preset answer, so a test can check the exact reply and what was sent. The session
 * remembers the client's name from initialize and uses it in later holds, so the order of messages
 * matters in those tests. The last part checks the summary that tools return, which depends on the
 * language set in the environment.
 */
#include "core/mcp/MCPSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/time/Calendar.h"

namespace tovo {
namespace {

using Answer = std::variant<ControlStatus, ControlError>;

// The preset answer of each fixture: off, no holds, and a schedule that is disabled and has no
// days. The successful tool calls below are compared with its text.
ControlStatus offStatus() {
    ControlStatus status;
    status.schedule = {false, {}, "09:00", "18:00"};
    return status;
}

// A session whose requests are recorded and answered with `answer`.
struct SessionFixture {
    // The callback keeps a pointer to this fixture, so the fixture must not be copied or moved
    // while its session is in use. It reads answer at the time of each call, so a test can change
    // the answer between two messages.
    explicit SessionFixture(int32_t agentPID = 4242)
        : session(agentPID, [this](const ControlRequest& request) {
              sent.push_back(request);
              return answer;
          }) {}

    // Turns a missing reply into a visible marker, so that tables can list silence as an expected
    // result beside real replies.
    std::string reply(std::string_view message) {
        const auto text = session.handle(message);
        return text ? *text : "(no reply)";
    }

    // The arguments are pasted in as JSON, not quoted, which lets tests pass arrays, strings and
    // other values that are not objects.
    std::string callTool(const std::string& name, const std::string& arguments = "{}") {
        return reply(R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"name":")" + name +
                     R"(","arguments":)" + arguments + "}}");
    }

    // Declared before the session, so answer and sent exist before the callback could use them and
    // outlive the session on destruction.
    Answer answer = offStatus();
    std::vector<ControlRequest> sent;
    MCPSession session;
};

// The frame expected around a tool's text. A failing tool is still a JSON-RPC result, marked with
// isError, and not a protocol error. Dumping the text as JSON escapes its quotes and line breaks,
// which the status text needs because it contains JSON itself.
std::string toolReply(const std::string& text, bool isError) {
    return R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":)" +
           nlohmann::json(text).dump() + R"(,"type":"text"}],"isError":)" +
           (isError ? "true" : "false") + "}}";
}

TEST(MCPSession, AnswersTheProtocolsFramingExactly) {
    struct Case {
        std::string message;
        std::string reply;
    };
    // Text that can't be parsed, including a trailing comma or an invalid UTF-8 byte, gets error
    // -32700 with a null id. A message without an id is a notification and gets no reply, whatever
    // its method; an id that is present but null still makes it a request. An object used as id
    // comes back with its keys sorted.
    const std::vector<Case> cases = {
        {"hello", R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"ping",})",
         R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"},
        {"{\"id\":1,\"method\":\"p\xFF\"}",
         R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "(no reply)"},
        {R"({"method":"tools/call","params":{"name":"tovo_hold"}})", "(no reply)"},
        {R"({"result":{}})", "(no reply)"},
        {R"({"id":7})",
         R"({"error":{"code":-32600,"message":"invalid request"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":"a/b","method":5})",
         R"({"error":{"code":-32600,"message":"invalid request"},"id":"a/b","jsonrpc":"2.0"})"},
        {R"({"id":"x/1","method":"ping"})", R"({"id":"x/1","jsonrpc":"2.0","result":{}})"},
        {R"({"id":12,"method":"ping","params":7})", R"({"id":12,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":{"b":[1,2.5],"a":true},"method":"ping"})",
         R"({"id":{"a":true,"b":[1,2.5]},"jsonrpc":"2.0","result":{}})"},
        {R"({"id":3,"method":"resources/list"})",
         R"({"error":{"code":-32601,"message":"method not found: resources/list"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"tools/call","params":{"name":7}})",
         R"({"error":{"code":-32602,"message":"missing tool name"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"tools/call"})",
         R"({"error":{"code":-32602,"message":"missing tool name"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"tools/call","params":{"name":"tovo_sleep"}})",
         R"({"error":{"code":-32602,"message":"unknown tool tovo_sleep"},"id":3,"jsonrpc":"2.0"})"},
    };
    // One session takes all the cases in turn, so a malformed message must not disturb the ones
    // after it.
    SessionFixture fixture;
    for (const auto& [message, reply] : cases) {
        EXPECT_EQ(fixture.reply(message), reply) << message;
    }
    // The tool calls in the table are a notification, two without a usable name and one with an
    // unknown name; none of them may reach the application.
    EXPECT_TRUE(fixture.sent.empty());
}

TEST(MCPSession, EchoesEveryIdExactlyAsWritten) {
    // Numbers with no exact double, or written in a form a re-encoding would change.
    for (const std::string id :
         {"123456789012345678901234567890", "18446744073709551616", "-9223372036854775809", "-0",
          "1.50", "1E+2", R"("café \/ x")", "null"}) {
        // The second id is 2^64, one above the largest unsigned 64-bit integer, and the third is
        // one below the smallest signed one. An id that went through a number type would come back
        // changed, as 1.50 would become 1.5.
        SessionFixture fixture;
        EXPECT_EQ(fixture.reply(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})"),
                  R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
        // Errors are framed apart from results, with the id in another place, so the same ids are
        // tried on that path too.
        EXPECT_EQ(fixture.reply(R"({"id":)" + id + R"(,"method":"nope"})"),
                  R"({"error":{"code":-32601,"message":"method not found: nope"},"id":)" + id +
                      R"(,"jsonrpc":"2.0"})");
    }
}

TEST(MCPSession, AnswersABatchWithOneReplyPerRequest) {
    // The reply for an element that is no request object at all: there is no id to echo, so it is
    // null.
    const std::string invalid =
        R"({"error":{"code":-32600,"message":"invalid request"},"id":null,"jsonrpc":"2.0"})";
    struct Case {
        std::string message;
        std::string reply;
    };
    // Notifications leave no gap in the reply array, and a batch of nothing else gets no reply
    // instead of an empty array. An empty batch gets a single error object, not an array holding
    // one. A syntax error anywhere refuses the whole batch, even where the first request could be
    // read.
    const std::vector<Case> cases = {
        {R"([{"id":1,"method":"ping"}])", R"([{"id":1,"jsonrpc":"2.0","result":{}}])"},
        {R"([{"id":1,"method":"ping"},{"method":"notifications/initialized"},)"
         R"({"id":123456789012345678901234567890,"method":"nope"}])",
         R"([{"id":1,"jsonrpc":"2.0","result":{}},)"
         R"({"error":{"code":-32601,"message":"method not found: nope"},)"
         R"("id":123456789012345678901234567890,"jsonrpc":"2.0"}])"},
        {R"( [ {"id" : 2.50 , "method":"ping"} ] )",
         R"([{"id":2.50,"jsonrpc":"2.0","result":{}}])"},
        {R"([1,"x"])", "[" + invalid + "," + invalid + "]"},
        {R"([])", invalid},
        {R"([{"method":"notifications/initialized"}])", "(no reply)"},
        {R"([{"id":1,"method":"ping"},])",
         R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"},
        {"7", invalid},
    };
    for (const auto& [message, reply] : cases) {
        SessionFixture fixture;
        EXPECT_EQ(fixture.reply(message), reply) << message;
    }
    // Tool calls in a batch reach the application in order.
    SessionFixture fixture;
    // The order matters here: the status has to be asked for after the switch was turned on, or it
    // would describe the state before it.
    fixture.reply(R"([{"id":1,"method":"tools/call","params":{"name":"tovo_turn_on"}},)"
                  R"({"id":2,"method":"tools/call","params":{"name":"tovo_status"}}])");
    EXPECT_EQ(fixture.sent, (std::vector{ControlRequest::turnOn(), ControlRequest::status()}));
}

TEST(MCPSession, RefusesNestingThatWouldExhaustTheStackWhenEchoed) {
    SessionFixture fixture;
    // The brackets are balanced, so the message is valid JSON and only its depth can be the reason
    // for refusing it. They sit in the id because that is the part echoed in the reply.
    const std::string deep =
        R"({"id":)" + std::string(200000, '[') + std::string(200000, ']') + R"(,"method":"ping"})";
    EXPECT_EQ(fixture.reply(deep),
              R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})");
    // Brackets inside texts are no nesting.
    const std::string quoted = R"({"id":")" + std::string(2000, '[') + R"(\"{","method":"ping"})";
    // The text holds an escaped quote followed by a brace. Whatever counts the depth must skip the
    // escape, or it would take the text as ended and count the brace.
    EXPECT_EQ(fixture.reply(quoted),
              R"({"id":")" + std::string(2000, '[') + R"(\"{","jsonrpc":"2.0","result":{}})");
}

TEST(MCPSession, InitializeAgreesOnAVersionAndLearnsTheClientsName) {
    struct Case {
        std::string params;
        std::string version;
    };
    // A version the session knows is echoed. An unknown one, a value that is not a string, or none
    // at all gets 2025-06-18, and initialize succeeds in each of these cases.
    const std::vector<Case> cases = {
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"1999-01-01"})", "2025-06-18"},
        {R"({"protocolVersion":20241105})", "2025-06-18"},
        {R"({})", "2025-06-18"},
    };
    for (const auto& [params, version] : cases) {
        SessionFixture fixture;
        // The server version comes from the build's TOVO_VERSION macro, joined to the literals
        // around it, so a new release needs no change here.
        EXPECT_EQ(fixture.reply(R"({"id":0,"method":"initialize","params":)" + params + "}"),
                  R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},)"
                  R"("instructions":"Tovo keeps this computer awake. Take tovo_hold before long )"
                  R"(unattended work and tovo_release after; the switch tools change the user's )"
                  R"(own setting, so use them only when asked.","protocolVersion":")" +
                      version +
                      R"(","serverInfo":{"name":"tovo","version":")" TOVO_VERSION R"("}}})")
            << params;
        // None of these messages has a clientInfo, so the name is still the default.
        EXPECT_EQ(fixture.session.clientName, "agent");
    }

    SessionFixture fixture;
    // Sends one initialize on the shared session and returns the name it holds afterwards, so each
    // expectation below builds on the one before.
    const auto initialize = [&](const std::string& clientInfo) {
        fixture.reply(R"({"id":0,"method":"initialize","params":{"clientInfo":)" + clientInfo +
                      "}}");
        return fixture.session.clientName;
    };
    EXPECT_EQ(initialize(R"({"name":"claude-code","version":"2.0"})"), "claude-code");
    // An empty name, a number and a clientInfo that is not an object are each ignored, and the
    // name learned earlier stays. The next valid name replaces it.
    EXPECT_EQ(initialize(R"({"name":""})"), "claude-code");
    EXPECT_EQ(initialize(R"({"name":5})"), "claude-code");
    EXPECT_EQ(initialize(R"("codex")"), "claude-code");
    EXPECT_EQ(initialize(R"({"name":"codex"})"), "codex");
    // A notification is never acted on, initialize included.
    fixture.reply(R"({"method":"initialize","params":{"clientInfo":{"name":"cursor"}}})");
    EXPECT_EQ(fixture.session.clientName, "codex");
}

TEST(MCPSession, ListsTheSixToolsWithTheirSchemas) {
    SessionFixture fixture;
    // Shared by the four tools that take no arguments: status, hold, release and turn off.
    const std::string emptySchema =
        R"("inputSchema":{"additionalProperties":false,"properties":{},"type":"object"})";
    // Compared as one exact text, so a change to a description, to the order of the tools or to a
    // schema has to be made here as well. Within an object the keys come in alphabetical order.
    EXPECT_EQ(
        fixture.reply(R"({"id":"t","method":"tools/list"})"),
        R"({"id":"t","jsonrpc":"2.0","result":{"tools":[)"
        R"({"description":"Whether Tovo is keeping the computer awake, its schedule, and which agents hold it.",)" +
            emptySchema +
            R"(,"name":"tovo_status"},)"
            R"({"description":"Turn Tovo on while you work. It turns off again after tovo_release or when you exit, unless the user or their schedule had it on.",)" +
            emptySchema +
            R"(,"name":"tovo_hold"},)"
            R"({"description":"Hand Tovo back. It turns off once no agent holds it, unless the user or their schedule had it on.",)" +
            emptySchema +
            R"(,"name":"tovo_release"},)"
            R"({"description":"Turn on the user's own switch, which also keeps chat apps from showing them away. Only when the user asks. With minutes, it turns off again after that long.",)"
            R"("inputSchema":{"additionalProperties":false,"properties":{)"
            R"("minutes":{"description":"Turn off again after this many minutes; leave out to stay on","exclusiveMinimum":0,"type":"number"}},)"
            R"("type":"object"},"name":"tovo_turn_on"},)"
            R"({"description":"Turn off the user's own switch. Only when the user asks.",)" +
            emptySchema +
            R"(,"name":"tovo_turn_off"},)"
            R"({"description":"Change the schedule that turns Tovo on and off. Fields left out stay as they are.",)"
            R"("inputSchema":{"additionalProperties":false,"properties":{)"
            R"("days":{"description":"Weekdays, 0 = Sunday to 6 = Saturday","items":{"maximum":6,"minimum":0,"type":"integer"},"type":"array"},)"
            R"("enabled":{"type":"boolean"},)"
            R"("from":{"description":"Start, HH:MM in 30-minute steps","pattern":"^([01][0-9]|2[0-4]):(00|30)$","type":"string"},)"
            R"("to":{"description":"End, HH:MM in 30-minute steps, after from","pattern":"^([01][0-9]|2[0-4]):(00|30)$","type":"string"}},)"
            R"("type":"object"},"name":"tovo_set_schedule"}]}})");
}

TEST(MCPSession, TiesHoldsToTheClientAndItsProcess) {
    SessionFixture fixture;
    // Sent before initialize, so the hold goes under the default name. The id is put together on
    // each call as name:mcp-pid, which is why the same tool gives another id after the client has
    // introduced itself.
    fixture.callTool("tovo_hold");
    fixture.reply(
        R"({"id":0,"method":"initialize","params":{"clientInfo":{"name":"claude-code"}}})");
    fixture.callTool("tovo_hold");
    // The release has to build the same id as the hold before it, since the id is all it carries
    // to name that hold.
    fixture.callTool("tovo_release");
    EXPECT_EQ(fixture.sent, (std::vector<ControlRequest>{
                                ControlRequest::hold("agent:mcp-4242", "agent", 4242),
                                ControlRequest::hold("claude-code:mcp-4242", "claude-code", 4242),
                                ControlRequest::release("claude-code:mcp-4242"),
                            }));
}

TEST(MCPSession, RefusesAHoldWithoutAnAgentProcessButStillReleases) {
    // Only a pid above 1 can carry a hold: 1 is the init process on Unix systems, and 0 and
    // negative numbers name no single process. The refusal happens in the session, before the
    // application is asked.
    for (const int32_t pid : {1, 0, -3}) {
        SessionFixture fixture(pid);
        EXPECT_EQ(fixture.callTool("tovo_hold"),
                  toolReply("no agent process to tie the hold to", true));
        EXPECT_TRUE(fixture.sent.empty());
        // A release needs no live process, so it is sent even then. For -3 the id becomes
        // agent:mcp--3, with both dashes.
        fixture.callTool("tovo_release");
        EXPECT_EQ(fixture.sent, (std::vector<ControlRequest>{
                                    ControlRequest::release("agent:mcp-" + std::to_string(pid))}));
    }
}

TEST(MCPSession, TurnsEachToolIntoItsRequest) {
    struct Case {
        std::string tool;
        std::string arguments;
        ControlRequest request;
    };
    // Schedule times become minutes after midnight: 9:00 is 9 * 60 = 540, 17:30 is 1050 and 24:00
    // is 1440. Fields left out stay empty in the request instead of getting a default. Empty parts
    // around colons are skipped, so ::17:30: reads as 17:30. Arguments that are not an object
    // count as none, and unknown names are ignored. Whole-number days are passed on as given, 9
    // included.
    const std::vector<Case> cases = {
        {"tovo_status", "{}", ControlRequest::status()},
        {"tovo_status", R"({"ignored":true})", ControlRequest::status()},
        {"tovo_turn_on", "{}", ControlRequest::turnOn()},
        {"tovo_turn_off", "[1]", ControlRequest::turnOff()},
        {"tovo_set_schedule", "{}", ControlRequest::setSchedule({})},
        {"tovo_set_schedule", R"("not an object")", ControlRequest::setSchedule({})},
        {"tovo_set_schedule", R"({"from":"9:00"})",
         ControlRequest::setSchedule({std::nullopt, std::nullopt, 540, std::nullopt})},
        {"tovo_set_schedule", R"({"from":"00:00","to":"24:00"})",
         ControlRequest::setSchedule({std::nullopt, std::nullopt, 0, 1440})},
        {"tovo_set_schedule", R"({"to":"::17:30:"})",
         ControlRequest::setSchedule({std::nullopt, std::nullopt, std::nullopt, 1050})},
        {"tovo_set_schedule",
         R"({"enabled":false,"days":[1,3,9],"from":"09:30","to":"18:00","x":1})",
         ControlRequest::setSchedule({false, std::vector<int>{1, 3, 9}, 570, 1080})},
    };
    for (const auto& [tool, arguments, request] : cases) {
        SessionFixture fixture;
        // The fixture gives the same answer to each request, so the reply text is the same for all
        // the tools and only the recorded request tells them apart.
        EXPECT_EQ(fixture.callTool(tool, arguments),
                  toolReply(MCPSession::toolText(offStatus()), false))
            << tool << " " << arguments;
        EXPECT_EQ(fixture.sent, std::vector<ControlRequest>{request}) << tool << " " << arguments;
    }
}

// The clock as a plain number of seconds, so that minutes can be added and the result compared
// with the end time in a request.
double secondsNow() {
    return secondsSince1970(std::chrono::system_clock::now());
}

TEST(MCPSession, TurnsOnForTheGivenMinutes) {
    for (const double minutes : {90.0, 0.5}) {
        SessionFixture fixture;
        // The session reads the clock itself, so the exact end can't be known. Readings before and
        // after the call enclose it: for 90 minutes the end lies between before + 5400 and after +
        // 5400 seconds.
        const double before = secondsNow();
        fixture.callTool("tovo_turn_on", R"({"minutes":)" + nlohmann::json(minutes).dump() + "}");
        const double after = secondsNow();
        // An assertion that ends the test, because the next line reads the first element.
        ASSERT_EQ(fixture.sent.size(), 1u);
        // std::get throws if the request is of another kind, which also fails the test.
        const auto until = std::get<ControlRequest::TurnOn>(fixture.sent[0].value).until;
        ASSERT_TRUE(until.has_value());
        EXPECT_GE(secondsSince1970(*until), before + minutes * 60);
        EXPECT_LE(secondsSince1970(*until), after + minutes * 60);
    }
    // Values that are present but unusable are refused, not treated as left out. That matters most
    // for null: ignoring it would turn Tovo on with no end.
    for (const char* arguments :
         {R"({"minutes":0})", R"({"minutes":-5})", R"({"minutes":"30"})", R"({"minutes":null})",
          R"({"minutes":true})", R"({"minutes":[30]})"}) {
        SessionFixture fixture;
        EXPECT_EQ(fixture.callTool("tovo_turn_on", arguments),
                  toolReply("minutes is a number above 0", true))
            << arguments;
        // The check comes before the request, so a refused call leaves the user's switch as it
        // was.
        EXPECT_TRUE(fixture.sent.empty());
    }
}

TEST(MCPSession, RejectsScheduleArgumentsWithTheFieldsMessage) {
    struct Case {
        std::string arguments;
        std::string text;
    };
    // Hours may have one digit but minutes need two, and a time has exactly two parts. 24:00 is
    // the latest time, so 24:30 is refused. The hour with twenty digits doesn't fit in 64 bits and
    // must end in the same message, not in an exception. The day 4294967296 is 2^32, which would
    // turn into 0, a Sunday, if it were cut to 32 bits. With several bad fields the first one
    // checked gives the message: enabled before from, and from before to.
    const std::vector<Case> cases = {
        {R"({"from":"09:5"})", "from is a time like 09:00"},
        {R"({"to":"24:30"})", "to is a time like 09:00"},
        {R"({"to":"25:00"})", "to is a time like 09:00"},
        {R"({"from":"09:60"})", "from is a time like 09:00"},
        {R"({"from":"0900"})", "from is a time like 09:00"},
        {R"({"from":"09:00:00"})", "from is a time like 09:00"},
        {R"({"from":" 9:00"})", "from is a time like 09:00"},
        {R"({"from":"99999999999999999999:00"})", "from is a time like 09:00"},
        {R"({"from":540})", "from is a time like 09:00"},
        {R"({"from":null})", "from is a time like 09:00"},
        {R"({"from":"10:00","to":"x"})", "to is a time like 09:00"},
        {R"({"from":"x","to":"y"})", "from is a time like 09:00"},
        {R"({"enabled":"true"})", "enabled is true or false"},
        {R"({"enabled":1})", "enabled is true or false"},
        {R"({"enabled":"yes","from":"x"})", "enabled is true or false"},
        {R"({"days":[1,"2"]})", "days is a list of 0 to 6, Sunday first"},
        {R"({"days":[1.5]})", "days is a list of 0 to 6, Sunday first"},
        {R"({"days":[4294967296]})", "days is a list of 0 to 6, Sunday first"},
        {R"({"days":3})", "days is a list of 0 to 6, Sunday first"},
        {R"({"days":[1],"from":"x"})", "from is a time like 09:00"},
    };
    for (const auto& [arguments, text] : cases) {
        SessionFixture fixture;
        EXPECT_EQ(fixture.callTool("tovo_set_schedule", arguments), toolReply(text, true))
            << arguments;
        EXPECT_TRUE(fixture.sent.empty()) << arguments;
    }
}

TEST(MCPSession, ReportsFailuresFromTheApplicationAsToolErrors) {
    SessionFixture fixture;
    // Replaces the preset answer; the existing session picks it up with its next request.
    fixture.answer = ControlError::notRunning();
    EXPECT_EQ(fixture.callTool("tovo_status"), toolReply("Tovo is not running", true));
    fixture.answer =
        ControlError::invalid("the window has to start before it ends, within one day");
    // 18:00 is a valid time by itself, so the session sends it. Whether the window fits together
    // is for the application to say, since the other end was left out, and its message comes back
    // unchanged.
    EXPECT_EQ(fixture.callTool("tovo_set_schedule", R"({"from":"18:00"})"),
              toolReply("the window has to start before it ends, within one day", true));
}

// Sets the locale variables that name the user's language for one test, and restores them.
class LanguageFixture {
public:
    // LC_ALL overrides the other two, but all three are cleared so that nothing from the
    // developer's own environment remains. Only variables that were set are saved.
    explicit LanguageFixture(const char* locale) {
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
            // The value is copied into a string before unsetenv, because the pointer from getenv
            // need not stay valid after the environment changes.
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            unsetenv(name);
        }
        setenv("LC_ALL", locale, 1);
    }
    ~LanguageFixture() {
        // LC_ALL is removed first because it may not have been set before; if it was, the loop
        // puts the old value back. Variables that were unset at the start stay unset.
        unsetenv("LC_ALL");
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }
    // A copy would restore the environment a second time, possibly in the middle of another test.
    LanguageFixture(const LanguageFixture&) = delete;
    LanguageFixture& operator=(const LanguageFixture&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(MCPSession, ToolTextSumsTheStatusUpAndCarriesItsJSON) {
    // The summary names weekdays in the user's language, so the language is fixed before any text
    // is compared.
    const LanguageFixture english("en_US.UTF-8");
    // A quarter of a second has an exact binary form, so the number appears unchanged in the
    // encoded JSON at the end of this test.
    const Date since = dateFromSecondsSince1970(1726000000.25);
    // Builds a status with one hold per agent, numbering the pids from 100 so that holds by the
    // same agent still differ.
    const auto status = [&](bool on, bool paused, std::vector<std::string> agents,
                            ControlStatus::Schedule schedule) {
        ControlStatus result;
        result.on = on;
        result.pausedForBattery = paused;
        result.schedule = std::move(schedule);
        int32_t pid = 100;
        for (auto& agent : agents) {
            result.holds.push_back({agent + ":s", agent, pid++, since});
        }
        return result;
    };
    // Takes the status by value, so the failure is added to a copy and the result can stand
    // directly in the table.
    const auto failing = [](ControlStatus value, std::string reason) {
        value.keepAwakeFailure = std::move(reason);
        return value;
    };
    const ControlStatus::Schedule off{false, {1, 2}, "09:00", "18:00"};
    const ControlStatus::Schedule weekdays{true, {1, 2, 3, 4, 5}, "09:00", "18:00"};
    struct Case {
        ControlStatus status;
        std::string summary;
    };
    // An agent with two holds is named once, and one without a known display name, such as aider,
    // appears by its id. A disabled schedule isn't mentioned even though it has days. Days outside
    // 0 to 6 are dropped: 0, 6, 7 and -1 leave Sun and Sat. A failure reason that already ends in
    // a full stop doesn't get a second one.
    const std::vector<Case> cases = {
        {status(false, false, {}, off), "Tovo is off."},
        {status(true, true, {}, off), "Tovo is on. Paused for low battery."},
        {status(true, false, {"claude-code"}, weekdays),
         "Tovo is on. Held by Claude Code. Scheduled 09:00-18:00 on Mon, Tue, Wed, Thu, Fri."},
        {status(true, false, {"claude-code", "codex", "claude-code", "aider"}, off),
         "Tovo is on. Held by Claude Code, Codex and aider."},
        {status(false, false, {}, {true, {0, 6, 7, -1}, "00:00", "24:00"}),
         "Tovo is off. Scheduled 00:00-24:00 on Sun, Sat."},
        {status(false, false, {}, {true, {}, "22:00", "23:30"}),
         "Tovo is off. Scheduled 22:00-23:30 on ."},
        {failing(status(true, false, {"codex"}, off),
                 "systemd-inhibit: Failed to connect to bus: No such file or directory"),
         "Tovo is on, but cannot keep this computer awake: systemd-inhibit: Failed to connect "
         "to bus: No such file or directory. Held by Codex."},
        {failing(status(true, false, {}, off), "systemd-inhibit exited with status 1."),
         "Tovo is on, but cannot keep this computer awake: systemd-inhibit exited with status "
         "1."},
    };
    for (const auto& [value, summary] : cases) {
        // The summary is for reading and the encoded status after the line break is for programs;
        // both come in the one text of the tool's reply.
        EXPECT_EQ(MCPSession::toolText(value), summary + "\n" + value.encoded());
    }
    {
        // The end, while one is set, as the local clock shows it and with the time left.
        auto value = status(true, false, {"pi"}, off);
        const Date now = std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
        // This is 83 and a half minutes, shown as 1:24 because a started minute counts as whole.
        // The half minute leaves time for toolText to read the clock a little later without the
        // text dropping to 1:23.
        value.until = now + std::chrono::seconds(83 * 60 + 30);
        // The expected clock time comes from the same system calendar, so the test doesn't depend
        // on the time zone of the machine.
        const auto end = Calendar::system().components(*value.until);
        char clock[8];
        std::snprintf(clock, sizeof clock, "%02d:%02d", end.hour, end.minute);
        EXPECT_EQ(MCPSession::toolText(value), "Tovo is on until " + std::string(clock) +
                                                   " (1:24 left). Held by Pi.\n" + value.encoded());
        // A session that is not running has no end to name.
        value.on = false;
        // The end is still set in the value, so this shows that toolText looks at the on flag
        // before naming it.
        EXPECT_TRUE(MCPSession::toolText(value).starts_with("Tovo is off. Held by Pi.\n"));
    }
    {
        // Set inside the English fixture, which it saves and brings back when this block ends.
        const LanguageFixture german("de_DE.UTF-8");
        const auto value = status(false, false, {}, {true, {1, 2, 0}, "09:00", "18:00"});
        // The two full stops after So are intended: one belongs to the German abbreviation and the
        // other ends the sentence.
        EXPECT_EQ(MCPSession::toolText(value),
                  "Tovo is off. Scheduled 09:00-18:00 on Mo., Di., So..\n" + value.encoded());
    }
    // Neither an end nor a keep-awake failure is set here, and both are left out of the JSON
    // instead of being written as null.
    EXPECT_EQ(status(true, false, {"pi"}, weekdays).encoded(),
              R"({"holds":[{"agent":"pi","id":"pi:s","pid":100,"since":1726000000.25}],"on":true,)"
              R"("pausedForBattery":false,"schedule":{"days":[1,2,3,4,5],"enabled":true,)"
              R"("end":"18:00","start":"09:00"}})");
}

}  // namespace
}  // namespace tovo
