#include "core/agents/ClaudeProgram.h"

#include <gtest/gtest.h>

#include "StandInClaude.h"
#include "core/agents/ConfigEditError.h"

namespace tovo {
namespace {

TEST(ClaudeProgram, RunsWithTheSnapshotsPathAndConfigFolder) {
    testing::TemporaryHome home;
    const testing::StandInClaude claude(home);
    auto environment = home.environment();
    environment.variables["CLAUDE_CONFIG_DIR"] = "/cfg/claude";
    environment.searchPath = {home.path() / "bin", "/opt/x"};

    runClaude(environment, claude.program(),
              {"mcp", "add", "--scope", "user", "tovo", "--", "/a b/tovo", "__mcp"});

    EXPECT_EQ(claude.lines(),
              std::vector<std::string>{
                  "mcp|add|--scope|user|tovo|--|/a b/tovo|__mcp| config=/cfg/claude path=" +
                  (home.path() / "bin").string() + ":/opt/x:/usr/bin:/bin"});
}

TEST(ClaudeProgram, FailureCarriesTheTrimmedErrorOutput) {
    testing::TemporaryHome home;
    const testing::StandInClaude claude(home);
    struct Case {
        std::string message;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"\n\n  MCP server tovo already exists\n\n",
         "claude mcp add failed: MCP server tovo already exists"},
        {"", "claude mcp add failed: "},
        {"bad \xff byte", "claude mcp add failed: bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [message, reason] : cases) {
        claude.failVerb("add", message);
        try {
            runClaude(home.environment(), claude.program(), {"mcp", "add", "tovo"});
            ADD_FAILURE() << "a failing run succeeded";
        } catch (const ConfigEditError& error) {
            EXPECT_EQ(error.reason, reason);
        }
    }
}

TEST(ClaudeProgram, AProgramThatCannotStartIsALaunchError) {
    testing::TemporaryHome home;
    home.write("bin/claude", "not a program", 0755);
    EXPECT_THROW(runClaude(home.environment(), home.path() / "bin/claude", {"mcp", "add"}),
                 std::system_error);
}

}  // namespace
}  // namespace tovo
