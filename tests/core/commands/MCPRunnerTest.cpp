/*
 * Runs serveMCP over pipes in this process and compares the bytes it writes with the expected
 * JSON-RPC lines. The loop returns at the end of its input, so the write end has to be closed for
 * it to finish. Short input is written beforehand; long input goes through served(), where threads
 * write and read while the loop runs, because a full pipe would otherwise block one side for good.
 */
#include "core/commands/MCPRunner.h"

#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "RecordingServer.h"

namespace tovo {
namespace {

using namespace std::chrono_literals;
using testing::RecordingServer;
using testing::TemporaryFolder;

TEST(ServeMCP, ReadsLinesAsRepairedUTF8) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    // The bytes FF and C3 each become U+FFFD (EF BF BD), C3 because the quote cuts its sequence
    // short. The lone CR LF is blank and skipped. The line with a space and the final CR without
    // LF are not blank, and give the two parse errors.
    const std::string lines = "{\"id\":1,\"method\":\"a\xFF\xC3\"}\r\n"
                              "\r\n"
                              "{\"id\":2,\"method\":\"ping\"}\n"
                              " \n"
                              "\r";
    // Works without a reader because these few bytes fit into the pipe.
    ASSERT_EQ(write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(input[1]);

    MCPSession session(7, nullptr);
    serveMCP(session, input[0], output[1]);
    close(input[0]);
    close(output[1]);
    std::string written(4096, '\0');
    // One read suffices: the replies are already in the pipe. A failed read, -1, becomes an empty
    // string.
    written.resize(
        static_cast<size_t>(std::max<ssize_t>(0, read(output[0], written.data(), 4096))));
    close(output[0]);

    const std::string parseError =
        R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";
    EXPECT_EQ(
        written,
        "{\"error\":{\"code\":-32601,\"message\":\"method not found: a\xEF\xBF\xBD\xEF\xBF\xBD\"},"
        "\"id\":1,\"jsonrpc\":\"2.0\"}\n"
        "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n" +
            parseError + "\n" + parseError + "\n");
}

// What the loop answers to input written by another thread, as an agent writes it.
std::string served(const std::string& lines) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (pipe(input) != 0 || pipe(output) != 0) return "no pipes";
    std::thread writer([&] {
        // A pipe may take only part of a write, so the rest is sent from where it stopped.
        for (size_t written = 0; written < lines.size();) {
            const ssize_t count = write(input[1], lines.data() + written, lines.size() - written);
            if (count <= 0) break;
            written += static_cast<size_t>(count);
        }
        // Ends the input; without it serveMCP would wait for more.
        close(input[1]);
    });
    std::string replies;
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t count; (count = read(output[0], chunk, sizeof chunk)) > 0;)
            replies.append(chunk, static_cast<size_t>(count));
    });
    MCPSession session(7, nullptr);
    serveMCP(session, input[0], output[1]);
    // Has to come before reader.join(), since the reader stops only when the write end is closed.
    close(output[1]);
    writer.join();
    reader.join();
    close(input[0]);
    close(output[0]);
    return replies;
}

TEST(ServeMCP, AnswersALineBeyondTheLimitWithAnErrorAndReadsOn) {
    const std::string ping = R"({"id":2,"method":"ping"})";
    const std::string pong = R"({"id":2,"jsonrpc":"2.0","result":{}})";
    // The id is null even if the long line held one, as such a line is not parsed.
    const std::string tooLong =
        R"({"error":{"code":-32600,"message":"message too long: more than )" +
        std::to_string(mcpLineLimit) + R"( bytes"},"id":null,"jsonrpc":"2.0"})";
    const std::string parseError =
        R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";
    struct Case {
        const char* name;
        std::string input;
        std::string replies;
    };
    // At exactly mcpLineLimit bytes the x's are read and fail as JSON; one byte more gives the
    // length error. In the CR LF case, limit - 1 x's and the CR add up to the limit. Five times
    // the limit still gives a single error, and the request after it is answered.
    const Case cases[] = {
        {"one byte over, then a request", std::string(mcpLineLimit + 1, 'x') + "\n" + ping + "\n",
         tooLong + "\n" + pong + "\n"},
        {"at the limit it is read whole", std::string(mcpLineLimit, 'x') + "\n" + ping + "\n",
         parseError + "\n" + pong + "\n"},
        {"the limit with CR LF", std::string(mcpLineLimit - 1, 'x') + "\r\n" + ping,
         parseError + "\n" + pong + "\n"},
        {"far over, after a request",
         ping + "\n" + std::string(5 * mcpLineLimit, 'x') + "\n" + ping,
         pong + "\n" + tooLong + "\n" + pong + "\n"},
        {"over at the end of input, without a line end", std::string(mcpLineLimit + 70000, 'x'),
         tooLong + "\n"},
    };
    for (const auto& [name, input, replies] : cases) {
        EXPECT_EQ(served(input), replies) << name;
    }
}

}  // namespace
}  // namespace tovo
