// The MCP server as agents run it: the real executable in a child process, with and without a
// real control server in this process.
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "RecordingServer.h"
#include "core/mcp/MCPSession.h"

namespace tovo {
namespace {

using testing::RecordingServer;
using testing::runProgram;
using testing::TemporaryFolder;
using testing::tovoExecutable;

// Builds the exact bytes of a reply line. The keys stand in alphabetical order, as nlohmann::json
// writes them by default, and dump() adds the quotes and escapes of the text, so the tests can
// compare whole outputs.
std::string toolReply(int id, const std::string& text, bool isError) {
    return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{"content":[{"text":)" +
           nlohmann::json(text).dump() + R"(,"type":"text"}],"isError":)" +
           (isError ? "true" : "false") + "}}\n";
}

// The name is pasted in unescaped, so it must need no JSON escaping. No line end is added; the
// callers choose it, as the line ends are part of what they test.
std::string toolCall(int id, const std::string& name) {
    return R"({"id":)" + std::to_string(id) +
           R"(,"jsonrpc":"2.0","method":"tools/call","params":{"name":")" + name + R"("}})";
}

TEST(MCPCommand, AnswersEachMessageOnItsOwnLineAndForwardsTools) {
    TemporaryFolder folder;
    RecordingServer server(folder.socketPath());
    server.start();

    // Five messages with mixed line ends and blank lines between them. Four replies are expected,
    // since a notification gets none.
    const std::string input =
        R"({"id":0,"jsonrpc":"2.0","method":"initialize","params":{"protocolVersion":"2024-11-05","clientInfo":{"name":"test-client"}}})"
        "\n\n\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\r\n" +
        toolCall(1, "tovo_status") + "\n\n" + toolCall(2, "tovo_hold") + "\r\n" +
        R"({"id":3,"jsonrpc":"2.0","method":"ping"})";  // the last line has no line end
    const auto run = runProgram(tovoExecutable(), {"__mcp"}, input,
                                {{"TOVO_CONTROL_SOCKET", folder.socketPath()}});

    const std::string statusText = MCPSession::toolText(RecordingServer::sampleStatus());
    // A session in this process supplies the expected initialize reply, so the test need not spell
    // out its wording.
    MCPSession reference(getpid(), nullptr);
    const std::string initialized = *reference.handle(
        R"({"id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    // Replies come in the order of the requests, and both tool calls return the status text the
    // server sent.
    EXPECT_EQ(run.output, initialized + "\n" + toolReply(1, statusText, false) +
                              toolReply(2, statusText, false) +
                              R"({"id":3,"jsonrpc":"2.0","result":{}})" + "\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitStatus, 0);
    // The agent is the server's parent: this test.
    const std::string holdID = "test-client:mcp-" + std::to_string(getpid());
    // Only the two tool calls reach the control server. The hold joins the client name from
    // initialize with the parent's process ID: 4321 would give "test-client:mcp-4321".
    EXPECT_EQ(server.requests(), (std::vector<ControlRequest>{
                                     ControlRequest::status(),
                                     ControlRequest::hold(holdID, "test-client", getpid()),
                                 }));
}

TEST(MCPCommand, ReportsThatTovoIsNotRunningWithoutStartingIt) {
    TemporaryFolder folder;
    // No initialize is sent first, and the calls are answered all the same.
    const std::string input = toolCall(1, "tovo_status") + "\n" + toolCall(2, "tovo_turn_off") +
                              "\n" + toolCall(3, "tovo_release") + "\n";
    const auto run = runProgram(tovoExecutable(), {"__mcp"}, input,
                                {{"TOVO_CONTROL_SOCKET", folder.socketPath()}});
    EXPECT_EQ(run.output, toolReply(1, "Tovo is not running", true) +
                              toolReply(2, "Tovo is not running", true) +
                              toolReply(3, "Tovo is not running", true));
    EXPECT_EQ(run.errors, "");
    // A failed tool call is a reply with isError set, not a failure of the process.
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(MCPCommand, EndsQuietlyOnEmptyInput) {
    TemporaryFolder folder;
    // No bytes, one blank line, and blank lines with both kinds of line end: none counts as a
    // message, so not even a parse error is written.
    for (const std::string input : {"", "\n", "\r\n\n"}) {
        const auto run = runProgram(tovoExecutable(), {"__mcp"}, input,
                                    {{"TOVO_CONTROL_SOCKET", folder.socketPath()}});
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.exitStatus, 0);
    }
}

}  // namespace
}  // namespace tovo
