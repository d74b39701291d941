/*
 * Exercises the list of agent connections against a temporary home folder, with a loop that the
 * tests run by hand. connect(), disconnect() and refresh() start jobs whose results come back as
 * posted work, so rows, busy agents and failures change as the loop runs. Most tests therefore
 * start an operation, run the loop until a condition holds, and then compare the published state
 * or the files in the home folder.
 */
#include "core/agents/AgentConnections.h"

#include <chrono>

#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "core/agents/AgentPaths.h"
#include "support/PostedJobs.h"

namespace tovo {
namespace {

using test::PostedJobs;

using Row = AgentConnections::Row;

class AgentConnectionsTest : public ::testing::Test {
protected:
    // The order of these members matters: connections is built from home and loop, and is
    // destroyed before them.
    testing::TemporaryHome home;
    PostedJobs loop;
    AgentConnections connections{AgentConnector{home.environment()}, loop.post()};

    IntegrationStatus statusOf(AgentID id) const {
        for (const auto& row : connections.rows()) {
            if (row.id() == id) return row.status;
        }
        // A missing row gives a status that no test expects, so the comparison fails with a
        // readable reason.
        return IntegrationStatus::blocked("no row");
    }
    // Subscribing after refresh() is early enough because the result is published from the loop,
    // which has not run yet. A failed assertion leaves only this helper, not the calling test.
    void refreshed() {
        connections.refresh();
        bool published = false;
        const auto subscription = connections.subscribe([&] { published = true; });
        ASSERT_TRUE(loop.runUntil([&] { return published; }));
    }
    void settled() {
        ASSERT_TRUE(loop.runUntil([&] { return connections.busy().empty(); }));
    }
};

// Before the first refresh the list is empty, not filled with placeholders. Afterwards each agent
// has a row, installed or not; creating .cursor is enough to make that agent available.
TEST_F(AgentConnectionsTest, RowsArriveWithTheFirstRefresh) {
    EXPECT_TRUE(connections.rows().empty());
    EXPECT_EQ(AgentConnections::summary(connections.rows(), std::nullopt), "Not connected");

    std::filesystem::create_directories(home.path() / ".cursor");
    refreshed();
    ASSERT_EQ(connections.rows().size(), allAgentIDs.size());
    for (std::size_t i = 0; i < allAgentIDs.size(); ++i) {
        EXPECT_EQ(connections.rows()[i].id(), allAgentIDs[i]);
    }
    EXPECT_EQ(statusOf(AgentID::claudeCode), IntegrationStatus::notInstalled());
    EXPECT_EQ(statusOf(AgentID::cursor), IntegrationStatus::available());
}

TEST_F(AgentConnectionsTest, AnAgentBusyWithAnOperationTakesNoOther) {
    refreshed();
    int changes = 0;
    const auto subscription = connections.subscribe([&] { ++changes; });
    connections.connect(AgentID::cursor);
    EXPECT_TRUE(connections.busy().contains(AgentID::cursor));
    connections.disconnect(AgentID::cursor);  // ignored while busy
    connections.connect(AgentID::cursor);
    // One change for the accepted connect. Had either ignored call been published, the count would
    // be higher; the loop has not run, so the result is not in it yet.
    EXPECT_EQ(changes, 1);
    settled();
    EXPECT_EQ(statusOf(AgentID::cursor), IntegrationStatus::connected());
    EXPECT_EQ(connections.failure(), std::nullopt);
    // A single connected agent is shown by name. A text passed as second argument replaces the
    // summary computed from the rows.
    EXPECT_EQ(AgentConnections::summary(connections.rows(), std::nullopt), "Cursor");
    EXPECT_EQ(AgentConnections::summary(connections.rows(), "Claude Code and Codex"),
              "Claude Code and Codex");
}

TEST_F(AgentConnectionsTest, FailuresArePublishedAndClearedBySuccess) {
    refreshed();
    const auto hooks = home.write(".claude/settings.json", "{ broken");
    connections.connect(AgentID::claudeCode);
    settled();
    EXPECT_EQ(connections.failure(), "~/.claude/settings.json: not valid JSON");
    EXPECT_EQ(statusOf(AgentID::claudeCode),
              IntegrationStatus::blocked("~/.claude/settings.json: not valid JSON"));
    // A file that cannot be parsed must be left exactly as the user wrote it.
    EXPECT_EQ(testing::contents(hooks), "{ broken");

    connections.disconnect(AgentID::claudeCode);
    settled();
    // The disconnect replaces the earlier failure with its own text, which carries no path.
    EXPECT_EQ(connections.failure(), "not valid JSON");

    // A file that cannot be read: the system's reason.
    std::filesystem::create_directories(home.path() / ".codex/hooks.json");
    connections.connect(AgentID::codex);
    settled();
    EXPECT_EQ(connections.failure(), "~/.codex/hooks.json: cannot be read: Is a directory");

    connections.connect(AgentID::pi);
    EXPECT_EQ(connections.failure(), std::nullopt);  // cleared when the operation starts
    settled();
    EXPECT_EQ(connections.failure(), std::nullopt);
    EXPECT_EQ(statusOf(AgentID::pi), IntegrationStatus::connected());
}

// No refresh comes first, so the rows can only stem from the one queued last. Seeing both agents
// connected in them shows that it ran after the two connects.
TEST_F(AgentConnectionsTest, JobsRunInOrderAndARefreshSeesTheConnect) {
    connections.connect(AgentID::codex);
    connections.connect(AgentID::pi);
    connections.refresh();
    ASSERT_TRUE(loop.runUntil([&] { return connections.rows().size() == allAgentIDs.size(); }));
    EXPECT_TRUE(connections.busy().empty());  // both operations were published first
    EXPECT_EQ(statusOf(AgentID::codex), IntegrationStatus::connected());
    EXPECT_EQ(statusOf(AgentID::pi), IntegrationStatus::connected());
    EXPECT_EQ(AgentConnections::summary(connections.rows(), std::nullopt), "2 connected");
}

TEST_F(AgentConnectionsTest, SubscriptionsEndWithTheirRegistration) {
    int calls = 0;
    auto subscription = connections.subscribe([&] { ++calls; });
    connections.connect(AgentID::pi);
    // Ends the subscription between the two changes of a connect: its start, already counted, and
    // its result, which would make calls 2.
    subscription.reset();
    settled();
    EXPECT_EQ(calls, 1);
}

// Posted results outlive the object they were meant for, so running them must not touch it. The
// extension file shows that the connect itself was carried out, not cancelled.
TEST(AgentConnections, ResultsAfterTheListHasGoneAreDropped) {
    testing::TemporaryHome home;
    PostedJobs loop;
    {
        AgentConnections connections{AgentConnector{home.environment()}, loop.post()};
        connections.connect(AgentID::pi);
        connections.refresh();
    }  // the jobs finish here and post their results
    loop.runAll();
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".pi/agent/extensions/tovo.ts"));
}

TEST(AgentConnections, MCPCommandAndSummary) {
    AgentEnvironment environment;
    environment.executable = "/opt/my tools/tovo";
    PostedJobs loop;
    const AgentConnections connections{AgentConnector{environment}, loop.post()};
    // The path holds a space, so it has to be quoted to stay one word of the command.
    EXPECT_EQ(connections.mcpCommand(), "\"/opt/my tools/tovo\" __mcp");

    // summary() needs only rows, so they are built by hand here, without files or jobs.
    const auto rowWith = [](AgentID id, IntegrationStatus status) {
        return Row{AgentIntegration::named(id), std::move(status)};
    };
    // Of three rows, the one that needs repair is not counted, which leaves 2.
    EXPECT_EQ(
        AgentConnections::summary({rowWith(AgentID::claudeCode, IntegrationStatus::connected()),
                                   rowWith(AgentID::codex, IntegrationStatus::needsRepair()),
                                   rowWith(AgentID::cursor, IntegrationStatus::connected())},
                                  std::nullopt),
        "2 connected");
    EXPECT_EQ(AgentConnections::summary({rowWith(AgentID::codex, IntegrationStatus::available())},
                                        std::nullopt),
              "Not connected");
}

}  // namespace
}  // namespace tovo
