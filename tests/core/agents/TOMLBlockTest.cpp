#include "core/agents/TOMLBlock.h"

#include <gtest/gtest.h>

#include "core/agents/ConfigEditError.h"

namespace tovo {
namespace {

constexpr std::string_view executable = "/opt/tovo/bin/tovo";

std::string block(std::string_view path = executable) {
    return tomlBlockText(path);
}

TEST(TOMLBlock, BlockTextIsFiveLines) {
    EXPECT_EQ(block(), "# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/opt/tovo/bin/tovo\"\n"
                       "args = [\"__mcp\"]\n# <<< tovo\n");
    EXPECT_EQ(block(R"(/a "b"\c/tovo)"),
              "# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/a \\\"b\\\"\\\\c/tovo\"\n"
              "args = [\"__mcp\"]\n# <<< tovo\n");
}

TEST(TOMLBlock, States) {
    const std::string edited = "# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/old/tovo\"\n"
                               "args = [\"__mcp\"]\n# <<< tovo\n";
    struct Case {
        const char* name;
        std::optional<std::string> data;
        ConfigState state;
    };
    const auto taken = ConfigState::blocked("another MCP server is already named tovo");
    const std::vector<Case> cases = {
        {"no file", std::nullopt, ConfigState::absent()},
        {"empty", "", ConfigState::absent()},
        {"other settings", "model = \"o3\"\n", ConfigState::absent()},
        {"current block", "model = \"o3\"\n\n" + block(), ConfigState::current()},
        {"block edited by hand", "model = \"o3\"\n\n" + edited, ConfigState::stale()},
        {"block without final line feed", block().substr(0, block().size() - 1),
         ConfigState::stale()},
        {"foreign table with spaces", "[ mcp_servers . tovo ]\ncommand = \"x\"\n", taken},
        {"foreign quoted table", "[mcp_servers.\"tovo\"]\n", taken},
        {"foreign sub-table", "\t[mcp_servers.tovo.env]\nA = \"1\"\n", taken},
        {"foreign table beside Tovo's block", block() + "[mcp_servers.tovo]\n", taken},
        {"similar name", "[mcp_servers.tovo-extra]\ncommand = \"x\"\n", ConfigState::absent()},
        {"opening marker without line feed", "# >>> tovo", ConfigState::absent()},
        {"opening marker without closing marker", "# >>> tovo\nmodel = \"o3\"\n",
         ConfigState::absent()},
        {"markers inside other lines", "x = 1 # >>> tovo\n" + block().substr(11),
         ConfigState::blocked("another MCP server is already named tovo")},
        {"block holding another table",
         "# >>> tovo\n[mcp_servers.tovo]\n[profiles.x]\n# <<< tovo\n", taken},
    };
    for (const auto& [name, data, state] : cases) {
        EXPECT_EQ(tomlBlockState(data, executable), state) << name;
    }
}

TEST(TOMLBlock, InstallAppendsTheBlockAfterOneEmptyLine) {
    struct Case {
        std::optional<std::string> data;
        std::string installed;
    };
    const std::vector<Case> cases = {
        {std::nullopt, block()},
        {"", block()},
        {"a = 1\n", "a = 1\n\n" + block()},
        {"a = 1", "a = 1\n\n" + block()},
        {"a = 1\n\n", "a = 1\n\n\n" + block()},
        // A block edited by hand in the middle moves to the end.
        {"a = 1\n\n" + block("/old/tovo") + "b = 2\n", "a = 1\nb = 2\n\n" + block()},
    };
    for (const auto& [data, installed] : cases) {
        EXPECT_EQ(installingTOMLBlock(data, executable), installed) << data.value_or("<none>");
    }
    const std::string current = "a = 1\n\n" + block();
    EXPECT_EQ(installingTOMLBlock(current, executable), current);
}

TEST(TOMLBlock, InstallRefusesAForeignServer) {
    try {
        installingTOMLBlock("[mcp_servers.tovo]\ncommand = \"other\"\n", executable);
        FAIL() << "installed over a foreign server";
    } catch (const ConfigEditError& error) {
        EXPECT_EQ(error.reason, "another MCP server is already named tovo");
    }
}

// Connect then disconnect gives back the user's file exactly, whatever stray markers it holds.
TEST(TOMLBlock, InstallThenRemoveRestoresTheFile) {
    const std::vector<std::string> files = {
        "",
        "model = \"o3\"\n",
        "model = \"o3\"\n\n",
        "# >>> tovo\nmodel = \"o3\"\n[profiles.fast]\nmodel = \"mini\"\n",
        "a = 1\n# >>> tovo\n",
        "# <<< tovo\na = 1\n",
        "x = 1 # >>> tovo\ny = 2\n# <<< tovo\n",
        "# >>> tovo\n[mcp_servers.other]\ncommand = \"x\"\n# <<< tovo\n",
        std::string("bad = \"\xff\xfe\x80\"\n"),
        "crlf = 1\r\n",
    };
    for (const auto& file : files) {
        const auto installed = installingTOMLBlock(file, executable);
        EXPECT_EQ(tomlBlockState(installed, executable), ConfigState::current()) << file;
        EXPECT_EQ(removingTOMLBlock(installed), file) << file;
    }
}

TEST(TOMLBlock, RemoveWithoutTrailingLineFeedLeavesOneMore) {
    const auto installed = installingTOMLBlock("a = 1", executable);
    EXPECT_EQ(removingTOMLBlock(installed), "a = 1\n");
}

TEST(TOMLBlock, RemoveTouchesOnlyACompleteBlock) {
    EXPECT_EQ(removingTOMLBlock(std::nullopt), std::nullopt);
    EXPECT_EQ(removingTOMLBlock(std::string("a = 1\n")), std::nullopt);
    EXPECT_EQ(removingTOMLBlock(std::string("# >>> tovo\na = 1\n")), std::nullopt);
    // A block edited by hand is still Tovo's.
    EXPECT_EQ(removingTOMLBlock("a = 1\n\n" + block("/old/tovo") + "b = 2\n"), "a = 1\nb = 2\n");
    EXPECT_EQ(strippingTOMLBlock(block()), "");
}

}  // namespace
}  // namespace tovo
