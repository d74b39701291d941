// The agents section loaded as the panel loads it, on plain states, and its state taken from
// the real connections working on files in a throw-away home.
#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlProperty>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "QuickHarness.h"
#include "core/agents/TemporaryHome.h"
#include "core/agents/TovoCommand.h"
#include "desktop/glyphs/AgentMarkShape.h"
#include "desktop/panel/AgentsBridge.h"
#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/ModelBridge.h"
#include "support/PostedJobs.h"

namespace tovo::desktop {
namespace {

using Kind = IntegrationStatus::Kind;
using testing::QuickHarness;

// Light tokens, as the design gives them.
const QColor tovoFill(0x5F, 0x7D, 0x1C);
const QColor alarm(0xB8, 0x40, 0x2F);
const QColor tovoText(0x4D, 0x6A, 0x1C);
// Gives the same dark ink at a chosen opacity, from 0 to 1. The cast is there because setAlphaF
// takes a float in Qt 6.
QColor ink(double alpha) {
    QColor color(0x1D, 0x1C, 0x1A);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}
const QColor inkFaint = ink(0.45);
const QColor inkLabel = ink(0.66);

// Colours compared in 8-bit components, as they are drawn.
::testing::AssertionResult sameColor(const QColor& actual, const QColor& expected) {
    // QColor's own == compares 16-bit components, so an alpha set from a fraction such as 0.45
    // could differ from the drawn one by a rounding step. rgba() reduces both sides to 8 bits
    // first.
    if (actual.rgba() == expected.rgba()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// Pairs a status with the integration that belongs to the id, so a test can state a status without
// any files behind it.
AgentConnections::Row row(AgentID id, IntegrationStatus status) {
    return {AgentIntegration::named(id), std::move(status)};
}

// The four agents, all with one status.
AgentsState everyAgent(const IntegrationStatus& status) {
    AgentsState state;
    // The rows take the order of allAgentIDs. Tests that replace one row by its index depend on
    // it: codex is at 1 and cursor at 2.
    for (const AgentID id : allAgentIDs)
        state.rows.push_back(row(id, status));
    return state;
}

// The bridge's actions only record what was asked for, so a click never changes a status by
// itself; a test moves the state with agents.setState(). The order of the members matters: the
// harness holds pointers to the three objects above it, so it is declared last and destroyed
// first.
struct AgentsFixture : ::testing::Test {
    std::vector<AgentID> connects;
    std::vector<AgentID> disconnects;
    int refreshes = 0;
    AppearanceSettings appearance;
    ModelBridge bridge{PanelActions{}};
    AgentsBridge agents{AgentsActions{
        .connect = [this](AgentID id) { connects.push_back(id); },
        .disconnect = [this](AgentID id) { disconnects.push_back(id); },
        .refresh = [this] { ++refreshes; },
    }};
    QuickHarness harness{
        PanelObjects{.bridge = &bridge, .appearance = &appearance, .agents = &agents}};

    // Loads the section alone, without the panel around it, at a width of 268. The result can be
    // null when loading fails, so the tests assert on it before they look for items.
    QQuickItem* loadSection(bool unfolded) {
        QQuickItem* section =
            harness.load(QStringLiteral("AgentsSection { width: 268; showsAgents: %1 }")
                             .arg(unfolded ? QStringLiteral("true") : QStringLiteral("false")));
        // Room for the list however it unfolds.
        harness.window().resize(268, 400);
        // Settled here so that the tests start from a layout that already knows the new window
        // size.
        harness.settle();
        return section;
    }
    // Looks an item up by its object name, from the root of what is loaded. A missing item is
    // recorded as a failure but null is still returned, so a test that cannot go on without it
    // asserts on the result as well.
    QQuickItem* item(const QString& name) {
        QQuickItem* found = QuickHarness::findShown(harness.root(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The object name is "dot-" and the agent's raw value, so a dot is found by its agent and not
    // by its place in the row.
    QQuickItem* dot(AgentID id) {
        return item(QStringLiteral("dot-") + QString::fromUtf8(rawValue(id)));
    }
    // Searches below one item only. The dots share the names of their parts, such as "dotFill" and
    // "dotButton", so a search from the root could return another agent's part. Unlike item(), it
    // records no failure itself.
    static QQuickItem* part(QQuickItem* parent, const char* name) {
        return QuickHarness::findShown(parent, QString::fromLatin1(name));
    }
    // Reads what a screen reader would be told. Without an interface it returns a text that
    // matches no expectation, so the comparison fails with a readable message instead of a null
    // pointer being used.
    static QString accessible(QQuickItem* item, QAccessible::Text text) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(item);
        return interface ? interface->text(text) : QStringLiteral("<no interface>");
    }
};

// Takes one loaded section through the five statuses in turn, so each case also checks that
// nothing of the status before it is left behind. Only Codex changes; the other agents stay not
// installed.
TEST_F(AgentsFixture, EachStatusHasItsDotActionAndWords) {
    struct Case {
        IntegrationStatus status;
        QColor fill;  // transparent: a hollow ring
        // Whether the dot can be clicked. It also decides the border: a filled dot has none, a
        // hollow one has a ring of width 1.
        bool reacts;
        const char* value;
        // The name of the action, empty for a status that offers none.
        const char* hint;
        const char* toolTip;
    };
    const Case cases[] = {
        {IntegrationStatus::notInstalled(), Qt::transparent, false, "Not installed", "",
         "Not installed"},
        {IntegrationStatus::available(), inkFaint, true, "Not connected", "Connect",
         "Not connected. Click to connect."},
        {IntegrationStatus::connected(), tovoFill, true, "Connected", "Disconnect",
         "Connected. Click to disconnect."},
        {IntegrationStatus::needsRepair(), alarm, true, "Needs repair", "Repair",
         "Needs repair. Click to repair."},
        {IntegrationStatus::blocked("~/.codex/config.toml: is read-only"), Qt::transparent, false,
         "~/.codex/config.toml: is read-only", "", "~/.codex/config.toml: is read-only"},
    };
    // The flag belongs to the whole process, so it is switched on before the section loads and off
    // again at the end of the test.
    QAccessible::setActive(true);
    ASSERT_NE(loadSection(true), nullptr);
    for (const Case& c : cases) {
        const std::string name = c.status.words();
        AgentsState state = everyAgent(IntegrationStatus::notInstalled());
        // Index 1 is codex's place in allAgentIDs. Another index would leave two rows for Codex
        // and none for the agent replaced.
        state.rows[1] = row(AgentID::codex, c.status);
        agents.setState(state);
        // Lets the change of colour run to its end, as the checks below compare final values and
        // not a step on the way.
        harness.advance(300);
        QQuickItem* codex = dot(AgentID::codex);
        ASSERT_NE(codex, nullptr);
        QQuickItem* fill = part(codex, "dotFill");
        // Qt::transparent is black with alpha 0, and all four components are compared, so a hollow
        // dot needs exactly that colour and not just some colour with no opacity.
        EXPECT_TRUE(sameColor(fill->property("color").value<QColor>(), c.fill)) << name;
        EXPECT_EQ(QQmlProperty::read(fill, "border.width").toReal(), c.reacts ? 0 : 1) << name;
        EXPECT_EQ(codex->property("reacts").toBool(), c.reacts) << name;
        EXPECT_EQ(codex->property("hint").toString(), QString::fromUtf8(c.hint)) << name;
        EXPECT_EQ(codex->property("toolTip").toString(), QString::fromUtf8(c.toolTip)) << name;
        QQuickItem* button = part(codex, "dotButton");
        EXPECT_EQ(accessible(button, QAccessible::Name), QStringLiteral("Codex")) << name;
        // With a hint, the value and the hint become two sentences, as in "Connected.
        // Disconnect."; an empty hint, whose first character is the terminating zero, leaves the
        // value alone, as in "Not installed". The tool tip words the same status differently, so
        // it is checked apart.
        const QString description = *c.hint
                                        ? QStringLiteral("%1. %2.").arg(QString::fromUtf8(c.value),
                                                                        QString::fromUtf8(c.hint))
                                        : QString::fromUtf8(c.value);
        EXPECT_EQ(accessible(button, QAccessible::Description), description) << name;
        // Only a blocked agent says why under its line.
        EXPECT_EQ(item(QStringLiteral("reason-codex"))->isVisible(),
                  c.status.kind() == Kind::blocked)
            << name;
    }
    QAccessible::setActive(false);
}

// Tries the pointer and the keyboard on each dot in turn. The recorded calls are checked once at
// the end, since a single call from any of the dots is enough to fail.
TEST_F(AgentsFixture, WithNothingInstalledNoDotReacts) {
    ASSERT_NE(loadSection(true), nullptr);
    agents.setState(everyAgent(IntegrationStatus::notInstalled()));
    harness.advance(300);
    for (const AgentID id : allAgentIDs) {
        QQuickItem* each = dot(id);
        ASSERT_NE(each, nullptr);
        harness.hover(each);
        harness.advance(200);
        EXPECT_EQ(each->property("ringOpacity").toReal(), 0) << rawValue(id);
        harness.click(each);
        // Space follows the click, so that a dot which took the focus when clicked would be tried
        // by the keyboard too.
        harness.press(Qt::Key_Space);
    }
    // Time for an action that would start late, before the lists are found empty.
    harness.advance(200);
    EXPECT_TRUE(connects.empty());
    EXPECT_TRUE(disconnects.empty());
}

// Follows a single dot from ready to busy and back. Its status stays available throughout, so the
// changes in how it reacts come from the busy set alone.
TEST_F(AgentsFixture, HoveringAnActionableDotShowsTheRingAndABusyOneIgnoresClicks) {
    ASSERT_NE(loadSection(true), nullptr);
    AgentsState state = everyAgent(IntegrationStatus::available());
    agents.setState(state);
    harness.advance(300);
    // This pointer is used again after two more calls of setState(), so the dot's item has to live
    // on when the state changes rather than be created anew.
    QQuickItem* cursor = dot(AgentID::cursor);
    ASSERT_NE(cursor, nullptr);
    harness.hover(cursor);
    harness.advance(200);
    EXPECT_EQ(cursor->property("ringOpacity").toReal(), 1);
    // The pointer leaves before the dot becomes busy; the ring has to be gone by then, or the
    // later check for no ring could not tell the two causes apart.
    harness.leave();
    harness.advance(200);
    EXPECT_EQ(cursor->property("ringOpacity").toReal(), 0);

    // The set names only cursor, and the rows are left as they were.
    state.busy = {AgentID::cursor};
    agents.setState(state);
    harness.advance(300);
    // A busy dot dims its label to 0.4 and stops reacting, so neither the ring nor a click gets
    // through below.
    EXPECT_DOUBLE_EQ(part(cursor, "dotLabel")->opacity(), 0.4);
    EXPECT_FALSE(cursor->property("reacts").toBool());
    harness.hover(cursor);
    harness.advance(200);
    EXPECT_EQ(cursor->property("ringOpacity").toReal(), 0);
    harness.click(cursor);
    EXPECT_TRUE(connects.empty());

    // Once the connections let it go, the dot works again.
    state.busy.clear();
    agents.setState(state);
    harness.advance(300);
    EXPECT_DOUBLE_EQ(part(cursor, "dotLabel")->opacity(), 1);
    harness.click(cursor);
    // Exactly one entry: the click made while the dot was busy must not be kept and carried out
    // later.
    EXPECT_EQ(connects, std::vector{AgentID::cursor});
}

// One row for each kind of action: connected disconnects, needs repair and available both connect,
// and not installed has nothing to run.
TEST_F(AgentsFixture, ADotRunsTheActionOfItsStatus) {
    ASSERT_NE(loadSection(true), nullptr);
    agents.setState(AgentsState{.rows = {row(AgentID::claudeCode, IntegrationStatus::connected()),
                                         row(AgentID::codex, IntegrationStatus::needsRepair()),
                                         row(AgentID::cursor, IntegrationStatus::available()),
                                         row(AgentID::pi, IntegrationStatus::notInstalled())}});
    harness.advance(300);
    // No state is set between the clicks, so all three act on the statuses given above.
    harness.click(dot(AgentID::claudeCode));
    // Repairing is connecting again, which rewrites the integration.
    harness.click(dot(AgentID::codex));
    harness.click(dot(AgentID::cursor));
    EXPECT_EQ(disconnects, std::vector{AgentID::claudeCode});
    // The order is that of the clicks, with the repair arriving as an ordinary connect.
    EXPECT_EQ(connects, (std::vector{AgentID::codex, AgentID::cursor}));

    // The keyboard: Tab passes the header, then reaches the first dot with an action.
    harness.press(Qt::Key_Tab);
    EXPECT_TRUE(item(QStringLiteral("agentsHeader"))->hasActiveFocus());
    harness.press(Qt::Key_Tab);
    // The first row is connected and so has an action, which makes its button the next stop after
    // the header.
    EXPECT_TRUE(part(dot(AgentID::claudeCode), "dotButton")->hasActiveFocus());
    harness.press(Qt::Key_Return);
    // The agent appears twice, once for the click and once for Return. The recording action left
    // its status at connected, so the key asks for the same disconnect again.
    EXPECT_EQ(disconnects, (std::vector{AgentID::claudeCode, AgentID::claudeCode}));
}

// Calls the bridge directly, without loading any QML. Names are matched exactly: "pi" and
// "claude-code" reach the actions, while "Pi", which differs only in case, and the unknown "vim"
// are dropped without a call.
TEST_F(AgentsFixture, BridgeNamesOnlyKnownAgents) {
    agents.connect(QStringLiteral("pi"));
    agents.disconnect(QStringLiteral("claude-code"));
    agents.connect(QStringLiteral("Pi"));
    agents.disconnect(QStringLiteral("vim"));
    EXPECT_EQ(connects, std::vector{AgentID::pi});
    EXPECT_EQ(disconnects, std::vector{AgentID::claudeCode});
}

// The failure is part of the state and not of a row, so the text shows although each agent is
// merely available. It is passed on word for word and hidden once the state has none.
TEST_F(AgentsFixture, FailureTextShowsUnderTheLinesUntilCleared) {
    ASSERT_NE(loadSection(true), nullptr);
    AgentsState state = everyAgent(IntegrationStatus::available());
    state.failure = "~/.cursor/hooks.json: is read-only";
    agents.setState(state);
    harness.advance(300);
    QQuickItem* failure = item(QStringLiteral("agentsFailure"));
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->property("text").toString(),
              QStringLiteral("~/.cursor/hooks.json: is read-only"));
    // The same state is sent again without its failure, so nothing else can account for the text
    // going away.
    state.failure.reset();
    agents.setState(state);
    harness.settle();
    EXPECT_FALSE(failure->isVisible());
}

// Checks the contents of the clipboard and, separately, the time the label takes to return to its
// first text.
TEST_F(AgentsFixture, CopyPutsExactlyTheCommandOnTheClipboardAndSaysCopiedForOneAndAHalfSeconds) {
    // The path has a space in it, so the command holds whatever TovoCommand::mcp does about
    // spaces, and the copy has to match it character for character.
    const std::string command = TovoCommand::mcp("/opt/my tools/tovo");
    ASSERT_NE(loadSection(true), nullptr);
    // No rows at all: copying depends on the command only.
    agents.setState(AgentsState{.rows = {}, .mcpCommand = command});
    harness.advance(300);
    // Rich text is put on the clipboard first, so that the check of the formats can show it is
    // replaced and not added to. The clipboard takes ownership of the object, which is why it is
    // not deleted here.
    auto* earlier = new QMimeData;
    earlier->setHtml(QStringLiteral("<b>earlier</b>"));
    QGuiApplication::clipboard()->setMimeData(earlier);

    QQuickItem* copy = item(QStringLiteral("copyAction"));
    QQuickItem* label = item(QStringLiteral("copyLabel"));
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Copy MCP command"));
    harness.click(copy);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text().toStdString(), command);
    // Plain text must be the only format, so that a paste into an editor of rich text gets the
    // bare command too.
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Copied"));

    // 1000 ms after the first click, still within the 1.5 s.
    harness.advance(1000);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Copied"));
    // A second copy keeps "Copied" for another 1.5 s from now.
    harness.click(copy);
    // 2000 ms after the first click but only 1000 ms after the second. A timer that was not
    // started again would have run out by now.
    harness.advance(1000);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Copied"));
    // 1600 ms after the second click, just past the 1.5 s.
    harness.advance(600);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Copy MCP command"));
}

// Goes from folded to unfolded and back, checking the section's property, the height of the list,
// the angle of the chevron and the spoken description, which have to change together.
TEST_F(AgentsFixture, HeaderUnfoldsAndFoldsTheListAndTurnsTheChevron) {
    QAccessible::setActive(true);
    QQuickItem* section = loadSection(false);
    ASSERT_NE(section, nullptr);
    agents.setState(everyAgent(IntegrationStatus::available()));
    harness.advance(300);
    QQuickItem* header = item(QStringLiteral("agentsHeader"));
    QQuickItem* list = item(QStringLiteral("agentsList"));
    QQuickItem* chevron = item(QStringLiteral("agentsChevron"));
    // The list exists while folded and only has no height, so it can be found and measured in both
    // positions.
    EXPECT_EQ(list->height(), 0);
    EXPECT_EQ(chevron->rotation(), 0);
    EXPECT_EQ(accessible(header, QAccessible::Name), QStringLiteral("Agents"));
    EXPECT_EQ(accessible(header, QAccessible::Description),
              QStringLiteral("Not connected. Shows the list of agents"));
    // Folded, the dots are out of reach of the keyboard.
    harness.press(Qt::Key_Tab);
    // With the header as the only stop, the second Tab comes round to it again. A dot within reach
    // would have taken the focus here.
    harness.press(Qt::Key_Tab);
    EXPECT_TRUE(header->hasActiveFocus());

    harness.click(header);
    // Part of the way through the turn. An angle strictly between 0 and 90 shows that the chevron
    // moves gradually and does not jump.
    harness.advance(100);
    EXPECT_GT(chevron->rotation(), 0);
    EXPECT_LT(chevron->rotation(), 90);
    harness.advance(300);
    EXPECT_TRUE(section->property("showsAgents").toBool());
    EXPECT_EQ(chevron->rotation(), 90);
    EXPECT_GT(list->height(), 60);
    // The lower bound rules out a list that is nearly empty, and equality with the implicit height
    // shows that no row is cut off once the motion ends.
    EXPECT_EQ(list->height(), list->implicitHeight());
    EXPECT_EQ(accessible(header, QAccessible::Description),
              QStringLiteral("Not connected. Folds the list of agents"));

    harness.click(header);
    harness.advance(400);
    EXPECT_FALSE(section->property("showsAgents").toBool());
    EXPECT_EQ(chevron->rotation(), 0);
    EXPECT_EQ(list->height(), 0);
    QAccessible::setActive(false);
}

// The summary names the holders in the accent's text colour, or else the connected agent in the
// label colour. Cursor is connected in each case, so there is a name to fall back to.
TEST_F(AgentsFixture, HoldersTintTheHeaderExceptWhilePausedForTheBattery) {
    struct Case {
        const char* name;
        PanelState panel;
        const char* summary;
        QColor tint;
    };
    const Case cases[] = {
        {"held", PanelState{.isEnabled = true, .holders = std::string("Claude Code and Codex")},
         "Claude Code and Codex", tovoText},
        {"nobody holds", PanelState{.isEnabled = true, .holders = {}}, "Cursor", inkLabel},
        {"paused for the battery",
         PanelState{.isEnabled = true,
                    .pausedForBattery = true,
                    .holders = std::string("Claude Code and Codex")},
         "Cursor", inkLabel},
    };
    ASSERT_NE(loadSection(false), nullptr);
    for (const Case& c : cases) {
        AgentsState state = everyAgent(IntegrationStatus::available());
        // Index 2 is cursor's place in allAgentIDs.
        state.rows[2] = row(AgentID::cursor, IntegrationStatus::connected());
        // shownHolders() is what leaves the holders out during the pause, so the third case
        // expects the same summary and tint as the second although its panel state still names
        // two.
        state.holders = c.panel.shownHolders();
        agents.setState(state);
        harness.advance(300);
        EXPECT_EQ(item(QStringLiteral("agentsSummary"))->property("text").toString(),
                  QString::fromUtf8(c.summary))
            << c.name;
        EXPECT_TRUE(sameColor(
            item(QStringLiteral("agentsSummary"))->property("color").value<QColor>(), c.tint))
            << c.name;
        EXPECT_TRUE(sameColor(
            item(QStringLiteral("agentsGlyph"))->property("color").value<QColor>(), c.tint))
            << c.name;
    }
}

// Here the whole panel is loaded, because reading the agents at an opening and keeping showsAgents
// are its part and not the section's.
TEST_F(AgentsFixture, PanelRefreshesAtEveryOpeningAndSharesWhetherTheListIsShown) {
    QQuickItem* panel = harness.load(QStringLiteral("PanelView {}"));
    ASSERT_NE(panel, nullptr);
    agents.setState(everyAgent(IntegrationStatus::available()));
    harness.advance(800);
    // Loading the panel counts as its first opening: no signal has been emitted yet and one
    // refresh is already recorded.
    EXPECT_EQ(refreshes, 1);
    QQuickItem* list = item(QStringLiteral("agentsList"));
    EXPECT_EQ(list->height(), 0);

    // "Agents…" from the status item's menu unfolds the list.
    emit bridge.panelShowsAgents();
    harness.advance(400);
    EXPECT_GT(list->height(), 0);

    // The header folds it, and the panel knows.
    harness.click(item(QStringLiteral("agentsHeader")));
    harness.advance(400);
    EXPECT_FALSE(panel->property("showsAgents").toBool());
    EXPECT_EQ(list->height(), 0);
    harness.click(item(QStringLiteral("agentsHeader")));
    harness.advance(400);
    // Left unfolded on purpose, so that the folded list after the next opening is a real change.
    EXPECT_TRUE(panel->property("showsAgents").toBool());

    // Each opening reads the agents again and starts folded.
    emit bridge.panelDidOpen();
    harness.advance(800);
    // Two in total, so folding and unfolding in between have read nothing again.
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(panel->property("showsAgents").toBool());
    EXPECT_EQ(list->height(), 0);
}

using test::PostedJobs;

// Runs the real connections on files below a temporary home. Results come back through jobs posted
// to the loop, so a test has to run the loop before it can see them. The home and the loop are
// declared before the connections, which use them, and so outlive them.
struct ConnectionsFixture : ::testing::Test {
    tovo::testing::TemporaryHome home;
    PostedJobs loop;
    AgentConnections connections{AgentConnector{home.environment("/opt/tovo/bin/tovo")},
                                 loop.post()};

    // A missing row comes back as a blocked status, which no test here expects, so the comparison
    // fails with a message instead of reading past the rows.
    IntegrationStatus statusOf(const AgentsState& state, AgentID id) {
        for (const auto& each : state.rows) {
            if (each.id() == id) return each.status;
        }
        return IntegrationStatus::blocked("no row");
    }
};

TEST_F(ConnectionsFixture, StateFollowsTheConnectionsAndLeavesHoldersOutWhilePaused) {
    // This directory is what makes Cursor count as installed. Codex gets none and so stays not
    // installed.
    std::filesystem::create_directories(home.path() / ".cursor");
    connections.refresh();
    // The rows are empty until the first refresh has been delivered, so their arrival marks its
    // end.
    ASSERT_TRUE(loop.runUntil([&] { return !connections.rows().empty(); }));

    const PanelState held{.isEnabled = true, .holders = std::string("Claude Code")};
    AgentsState state = AgentsState::of(connections, held);
    ASSERT_EQ(state.rows.size(), allAgentIDs.size());
    EXPECT_EQ(statusOf(state, AgentID::cursor), IntegrationStatus::available());
    EXPECT_EQ(statusOf(state, AgentID::codex), IntegrationStatus::notInstalled());
    EXPECT_EQ(state.mcpCommand, TovoCommand::mcp("/opt/tovo/bin/tovo"));
    EXPECT_EQ(state.summary(), "Claude Code");

    // While the operation runs, the agent is busy in the state and in the bridge's rows.
    connections.connect(AgentID::cursor);
    state = AgentsState::of(connections, held);
    EXPECT_EQ(state.busy, std::set{AgentID::cursor});
    AgentsBridge bridge{AgentsActions{}};
    bridge.setState(state);
    const QVariantMap cursorRow = bridge.rows().at(2).toMap();
    // Confirms that index 2 is Cursor's row before its busy flag is trusted.
    EXPECT_EQ(cursorRow.value(QStringLiteral("agent")).toString(), QStringLiteral("cursor"));
    EXPECT_TRUE(cursorRow.value(QStringLiteral("busy")).toBool());

    // An empty busy set marks the end of the operation, whether it succeeded or failed; the
    // failure is therefore checked separately below.
    ASSERT_TRUE(loop.runUntil([&] { return connections.busy().empty(); }));
    // A copy of the same panel state, holders included, with only the pause added, so the missing
    // holders can be put down to the pause.
    PanelState paused = held;
    paused.pausedForBattery = true;
    state = AgentsState::of(connections, paused);
    EXPECT_TRUE(state.busy.empty());
    EXPECT_EQ(state.failure, std::nullopt);
    EXPECT_EQ(statusOf(state, AgentID::cursor), IntegrationStatus::connected());
    EXPECT_EQ(state.holders, std::nullopt);
    // Paused, the summary names the connected agent rather than the holders.
    EXPECT_EQ(state.summary(), "Cursor");
    bridge.setState(state);
    EXPECT_FALSE(bridge.held());
    EXPECT_EQ(bridge.summary(), QStringLiteral("Cursor"));
}

// Follows a failure from a real file through the connections and the state to the bridge's text.
TEST_F(ConnectionsFixture, AFailedConnectReachesTheState) {
    // The file is there but cannot be parsed as JSON, so connecting cannot add to it and has to
    // report a failure.
    home.write(".cursor/hooks.json", "{ not json");
    connections.refresh();
    ASSERT_TRUE(loop.runUntil([&] { return !connections.rows().empty(); }));
    connections.connect(AgentID::cursor);
    ASSERT_TRUE(loop.runUntil([&] { return connections.busy().empty(); }));
    const AgentsState state = AgentsState::of(connections, PanelState{});
    ASSERT_TRUE(state.failure.has_value());
    // Only the name of the file is looked for, which leaves the rest of the wording free to
    // change.
    EXPECT_NE(state.failure->find("hooks.json"), std::string::npos) << *state.failure;
    AgentsBridge bridge{AgentsActions{}};
    bridge.setState(state);
    EXPECT_EQ(bridge.failure().toStdString(), *state.failure);
}

// An agent without a mark falls back to the generic sign, and two alike are told apart only by
// their names.
TEST(AgentMarks, EveryAgentHasAMarkOfItsOwn) {
    std::vector<QPainterPath> marks;
    for (const AgentID id : allAgentIDs) {
        // The length is passed along, so the conversion does not depend on a terminating zero
        // after the raw value.
        const auto name =
            QString::fromUtf8(rawValue(id).data(), static_cast<qsizetype>(rawValue(id).size()));
        const auto mark = agentMarkPath(name);
        ASSERT_TRUE(mark.has_value()) << name.toStdString();
        // Compares each mark with those before it, which covers every pair once: for four agents 0
        // + 1 + 2 + 3 = 6 comparisons.
        for (const QPainterPath& other : marks)
            EXPECT_NE(*mark, other) << name.toStdString();
        marks.push_back(*mark);
    }
    // An unknown name gives no mark rather than a default one, which leaves the fallback to the
    // caller.
    EXPECT_EQ(agentMarkPath(QStringLiteral("unknown")), std::nullopt);
}

}  // namespace
}  // namespace tovo::desktop
