// The hook command as agents run it: the real executable in a child process, talking to a real
// control server in this process.
#include <unistd.h>

#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "RecordingServer.h"

namespace tovo {
namespace {

using testing::RecordingServer;
using testing::runProgram;
using testing::TemporaryFolder;
using testing::tovoExecutable;

// Each test gets its own socket folder and a server already listening when the first hook runs.
// The executable learns the socket's path from its environment, so it talks to this server and not
// to a running application.
class HookCommand : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    testing::ProgramRun hook(const std::vector<std::string>& arguments,
                             const std::string& payload) {
        std::vector<std::string> line{"__hook"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return runProgram(tovoExecutable(), line, payload,
                          {{"TOVO_CONTROL_SOCKET", folder.socketPath()}});
    }

    TemporaryFolder folder;
    // Declared after the folder because it is built from the folder's socket path; members are
    // destroyed in reverse order, so the server goes before the folder does.
    RecordingServer server{folder.socketPath()};
};

TEST_F(HookCommand, TellsTheApplicationWhatTheAgentsEventMeans) {
    struct Case {
        std::vector<std::string> arguments;
        std::string payload;
        std::vector<ControlRequest> requests;
    };
    // A hold is named by agent and session, so claude-code with session abc gives
    // "claude-code:abc", and the release on Stop must use the same name. A pid of 1 is not
    // accepted and falls back to the parent process, just as a missing one does. Events without a
    // meaning here, unreadable payloads and unknown or absent agents send nothing, yet still
    // succeed.
    const std::vector<Case> cases = {
        {{"claude-code", "--pid", "4242"},
         R"({"hook_event_name":"UserPromptSubmit","session_id":"abc"})",
         {ControlRequest::hold("claude-code:abc", "claude-code", 4242)}},
        // Without --pid the hold is tied to the process that ran the hook: this test.
        {{"codex"},
         R"({"hook_event_name":"UserPromptSubmit","session_id":"s/2"})",
         {ControlRequest::hold("codex:s/2", "codex", getpid())}},
        {{"codex", "--pid", "1"},
         R"({"hook_event_name":"UserPromptSubmit","session_id":"s/3"})",
         {ControlRequest::hold("codex:s/3", "codex", getpid())}},
        {{"claude-code", "--pid", "4242"},
         R"({"hook_event_name":"Stop","session_id":"abc"})",
         {ControlRequest::release("claude-code:abc")}},
        {{"claude-code", "--pid", "4242"},
         R"({"hook_event_name":"PreToolUse","session_id":"abc"})",
         {}},
        {{"claude-code", "--pid", "4242"}, "not json", {}},
        {{"claude-code", "--pid", "4242"}, "", {}},
        {{"gemini", "--pid", "4242"},
         R"({"hook_event_name":"UserPromptSubmit","session_id":"x"})",
         {}},
        {{}, R"({"hook_event_name":"UserPromptSubmit","session_id":"x"})", {}},
    };
    // The server keeps the requests of all cases, so this counts those already checked. The first
    // four cases add one each and the remaining five none, leaving it at 4.
    size_t expected = 0;
    for (const auto& [arguments, payload, requests] : cases) {
        const auto run = hook(arguments, payload);
        EXPECT_EQ(run.exitStatus, 0) << payload;
        EXPECT_EQ(run.output, "") << payload;
        EXPECT_EQ(run.errors, "") << payload;
        const auto received = server.requests();
        // Has to stop the test on a mismatch, since the range below starts at the expected offset
        // and would be invalid if fewer requests had arrived.
        ASSERT_EQ(received.size(), expected + requests.size()) << payload;
        EXPECT_EQ(std::vector<ControlRequest>(received.begin() + static_cast<long>(expected),
                                              received.end()),
                  requests)
            << payload;
        expected = received.size();
    }
}

// Covers two failures: an application that refuses the request, and a socket nobody listens on.
// Neither may disturb the agent, so the exit status stays 0 and nothing is printed.
TEST_F(HookCommand, SucceedsSilentlyWhateverTheApplicationAnswers) {
    server.answer({ControlError::invalid("process 4242 is not running")});
    const auto refused =
        hook({"pi", "--pid", "4242"}, R"({"hook_event_name":"agent_start","session_id":"p"})");
    EXPECT_EQ(refused.exitStatus, 0);
    EXPECT_EQ(refused.errors, "");
    // The refused hold was sent exactly once; the hook does not try again.
    EXPECT_EQ(server.requests(),
              std::vector<ControlRequest>{ControlRequest::hold("pi:p", "pi", 4242)});

    // Calls runProgram directly because the fixture's helper always passes the socket the server
    // listens on.
    const auto lost = runProgram(tovoExecutable(), {"__hook", "pi", "--pid", "4242"},
                                 R"({"hook_event_name":"agent_start","session_id":"p"})",
                                 {{"TOVO_CONTROL_SOCKET", folder.socketPath() + ".absent"}});
    EXPECT_EQ(lost.exitStatus, 0);
    EXPECT_EQ(lost.output, "");
    EXPECT_EQ(lost.errors, "");
}

}  // namespace
}  // namespace tovo
