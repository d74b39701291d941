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
    const std::string lines = "{\"id\":1,\"method\":\"a\xFF\xC3\"}\r\n"
                              "\r\n"
                              "{\"id\":2,\"method\":\"ping\"}\n"
                              " \n"
                              "\r";
    ASSERT_EQ(write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(input[1]);

    MCPSession session(7, nullptr);
    serveMCP(session, input[0], output[1]);
    close(input[0]);
    close(output[1]);
    std::string written(4096, '\0');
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

}  // namespace
}  // namespace tovo
