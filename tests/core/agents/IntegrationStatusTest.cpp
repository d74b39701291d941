/*
 * Checks how one status is worked out for an agent from an installed flag, the state of its hooks
 * and an optional MCP state, and which words each status shows. A table drives resolve through the
 * combinations, and a second test pins the words shown to the user.
 */
#include "core/agents/IntegrationStatus.h"

#include <gtest/gtest.h>

namespace tovo {
namespace {

TEST(IntegrationStatus, ResolvesInstalledAndBothFileStates) {
    const auto absent = ConfigState::absent();
    const auto current = ConfigState::current();
    const auto stale = ConfigState::stale();
    const auto hooksBlocked = ConfigState::blocked("~/h: not valid JSON");
    const auto mcpBlocked = ConfigState::blocked("~/m: not valid JSON");
    struct Case {
        bool installed;
        ConfigState hooks;
        std::optional<ConfigState> mcp;
        IntegrationStatus status;
    };
    // The rows fix an order of precedence. Not installed wins even over blocked hooks, then a
    // blocked state wins, hooks before MCP, and only then are the two compared. Two current states
    // are connected and two absent ones available; unequal ones ask for repair, so absent hooks
    // beside a stale MCP state are no first connect. Without an MCP state the hooks decide alone.
    const std::vector<Case> cases = {
        {false, current, current, IntegrationStatus::notInstalled()},
        {false, hooksBlocked, std::nullopt, IntegrationStatus::notInstalled()},
        {true, hooksBlocked, mcpBlocked, IntegrationStatus::blocked("~/h: not valid JSON")},
        {true, current, mcpBlocked, IntegrationStatus::blocked("~/m: not valid JSON")},
        {true, stale, mcpBlocked, IntegrationStatus::blocked("~/m: not valid JSON")},
        {true, current, current, IntegrationStatus::connected()},
        {true, current, std::nullopt, IntegrationStatus::connected()},
        {true, absent, absent, IntegrationStatus::available()},
        {true, absent, std::nullopt, IntegrationStatus::available()},
        {true, current, absent, IntegrationStatus::needsRepair()},
        {true, current, stale, IntegrationStatus::needsRepair()},
        {true, stale, current, IntegrationStatus::needsRepair()},
        {true, stale, std::nullopt, IntegrationStatus::needsRepair()},
        {true, absent, current, IntegrationStatus::needsRepair()},
        {true, absent, stale, IntegrationStatus::needsRepair()},
    };
    for (const auto& [installed, hooks, mcp, status] : cases) {
        EXPECT_EQ(IntegrationStatus::resolve(installed, hooks, mcp), status)
            << installed << " " << hooks.reason() << " " << status.words();
    }
}

TEST(IntegrationStatus, Words) {
    EXPECT_EQ(IntegrationStatus::notInstalled().words(), "Not installed");
    EXPECT_EQ(IntegrationStatus::available().words(), "Not connected");
    EXPECT_EQ(IntegrationStatus::connected().words(), "Connected");
    EXPECT_EQ(IntegrationStatus::needsRepair().words(), "Needs repair");
    // A blocked status has no label of its own: its words are the reason unchanged.
    EXPECT_EQ(IntegrationStatus::blocked("~/.codex/config.toml: x").words(),
              "~/.codex/config.toml: x");
}

}  // namespace
}  // namespace tovo
