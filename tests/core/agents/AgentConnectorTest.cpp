#include "core/agents/AgentConnector.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "StandInClaude.h"
#include "TemporaryHome.h"
#include "core/agents/AgentPaths.h"
#include "core/agents/ConfigEditError.h"
#include "core/agents/ConfigFileWriter.h"
#include "core/agents/HookFile.h"
#include "core/agents/MCPRegistration.h"
#include "core/agents/TOMLBlock.h"

namespace tovo {
namespace {

using testing::contents;
using testing::TemporaryHome;

// Hands through the reference from AgentIntegration::named without a copy, so a test may keep it
// across several connects.
const AgentIntegration& row(AgentID id) {
    return AgentIntegration::named(id);
}

// GoogleTest builds a new fixture for each test, so no files or environment changes carry over.
// The order of the fields matters: connector takes its environment from home, which must therefore
// be initialised first.
class AgentConnectorTest : public ::testing::Test {
protected:
    TemporaryHome home;
    AgentConnector connector{home.environment()};
    // Changes the fixture's connector in place and returns it for chaining. The new path stays in
    // force for later calls in the same test.
    AgentConnector& withExecutable(std::string executable) {
        connector.environment.executable = std::move(executable);
        return connector;
    }
    // Works the paths out anew from the connector's current environment, so a variable changed
    // during a test is taken into account.
    AgentPaths pathsOf(AgentID id) const { return paths(row(id), connector.environment); }
    // Turns a refusal into its reason, and the absence of one into "connected", so one string
    // comparison covers both outcomes. An exception of another type passes through and fails the
    // test.
    std::string reasonOfConnect(AgentID id) const {
        try {
            connector.connect(row(id));
        } catch (const ConfigEditError& error) {
            return error.reason;
        }
        return "connected";
    }
    // The counterpart for disconnect. "disconnected" means only that nothing was thrown: it is
    // also the answer when there was nothing of Tovo's to take out.
    std::string reasonOfDisconnect(AgentID id) const {
        try {
            connector.disconnect(row(id));
        } catch (const ConfigEditError& error) {
            return error.reason;
        }
        return "disconnected";
    }
};

// The agents share one home here, so connecting one must not make a later one look installed. Each
// must still report notInstalled when its turn comes, and connect has to create the folders it
// needs.
TEST_F(AgentConnectorTest, ConnectCreatesEachAgentsFiles) {
    for (const auto& integration : AgentIntegration::all()) {
        EXPECT_EQ(connector.status(integration), IntegrationStatus::notInstalled());
        connector.connect(integration);
        const auto agentPaths = pathsOf(integration.id);
        const auto& executable = connector.environment.executable;
        // The empty optional stands for a file that does not exist yet, so this is the text of a
        // hook file made from nothing.
        const auto hooks = installHooks(integration, std::nullopt, executable);
        // There was no earlier file, so there is nothing to back up.
        EXPECT_FALSE(std::filesystem::exists(backupPath(agentPaths.hooks)));
        // mcp is optional, and an empty one never equals a path, so an agent without an MCP file,
        // such as Pi, takes the else branch.
        if (agentPaths.mcp == agentPaths.hooks) {
            // One settings file holds the hooks and the server.
            EXPECT_EQ(contents(agentPaths.hooks), installMCP(integration, hooks, executable));
        } else {
            EXPECT_EQ(contents(agentPaths.hooks), hooks);
        }
        // The first test guards the dereference below: an empty mcp also counts as different from
        // hooks, so the second test alone would let Pi through.
        if (agentPaths.mcp && agentPaths.mcp != agentPaths.hooks) {
            EXPECT_EQ(contents(*agentPaths.mcp), installMCP(integration, std::nullopt, executable));
            EXPECT_FALSE(std::filesystem::exists(backupPath(*agentPaths.mcp)));
        }
        EXPECT_EQ(connector.status(integration), IntegrationStatus::connected())
            << integration.name;
    }
    // The loop took its paths from the code under test. These fixed paths catch a mistake that
    // both sides of its comparisons would share.
    EXPECT_EQ(contents(home.path() / ".pi/agent/extensions/tovo.ts"),
              extensionSource(row(AgentID::pi), "/opt/tovo/bin/tovo"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".claude.json"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".codex/config.toml"));

    // Connecting again writes nothing.
    const auto settings = home.path() / ".claude/settings.json";
    struct stat before {};
    ::stat(settings.c_str(), &before);
    connector.connect(row(AgentID::claudeCode));
    struct stat after {};
    ::stat(settings.c_str(), &after);
    // Replacing the file through a rename would give it another inode, and writing it in place
    // would change its modification time, so the two checks cover both ways of writing.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Pi's extension file is wholly Tovo's, so it is deleted rather than edited. Its folder stays
    // behind, which is why the status becomes available and not notInstalled again.
    connector.disconnect(row(AgentID::pi));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".pi/agent/extensions/tovo.ts"));
    EXPECT_EQ(connector.status(row(AgentID::pi)), IntegrationStatus::available());
}

// Connect then disconnect gives back every file that existed before, byte for byte, and the
// backup keeps the file as it was before Tovo first edited it.
TEST_F(AgentConnectorTest, ConnectThenDisconnectRestoresTheUsersFiles) {
    // One agent and the files that exist before connect, as pairs of a path relative to home and
    // its text. Files of the agent that are not listed are left for connect to create.
    struct Case {
        AgentID agent;
        std::vector<std::pair<std::string, std::string>> files;
    };
    const std::vector<Case> cases = {
        {AgentID::claudeCode,
         {{".claude/settings.json",
           "{\n  \"model\": \"opus\",\n  \"hooks\": {\n    \"Stop\": [\n      {\n        "
           "\"matcher\": \"\",\n        \"hooks\": [\n          {\n            \"type\": "
           "\"command\",\n            \"command\": \"say done\"\n          }\n        ]\n      "
           "}\n    ]\n  }\n}\n"},
          {".claude.json", "{\n\t\"numStartups\": 12,\n\t\"mcpServers\": {\n\t\t\"fs\": {\n\t\t\t"
                           "\"command\": \"npx\"\n\t\t}\n\t},\n\t\"projects\": {}\n}"}}},
        {AgentID::claudeCode,
         {{".claude/settings.json", "{\n    \"env\": {\n        \"A\": \"\\u00e9\"\n    }\n}"},
          {".claude.json", "{\n  \"userID\": \"x\"\n}\n"}}},
        {AgentID::claudeCode,
         {{".claude/settings.json", "{\"model\": \"opus\"}"},
          {".claude.json", "{\"userID\": \"x\", \"n\": [1, 2]}\n"}}},
        {AgentID::codex,
         {{".codex/hooks.json", "{\r\n  \"hooks\": {\r\n    \"Stop\": [\r\n      {\r\n        "
                                "\"hooks\": []\r\n      }\r\n    ]\r\n  }\r\n}\r\n"}}},
        {AgentID::cursor,
         {{".cursor/mcp.json", "{\r\n\t\"mcpServers\": {\r\n\t\t\"docs\": {}\r\n\t}\r\n}"}}},
        {AgentID::codex,
         {{".codex/hooks.json",
           "{\n  \"hooks\": {\n    \"Interrupt\": [\n      {\n        \"hooks\": [\n   "
           "       {\n            \"command\": \"x\"\n          }\n        ]\n      "
           "}\n    ]\n  }\n}\n"},
          {".codex/config.toml",
           "model = \"o3\"\n# >>> tovo\n[profiles.fast]\nmodel = \"mini\"\n"}}},
        {AgentID::codex, {{".codex/config.toml", ""}}},
        {AgentID::cursor,
         {{".cursor/hooks.json",
           "{\n  \"version\": 1,\n  \"hooks\": {\n    \"stop\": [\n      {\n        \"command\": "
           "\"./audit.sh\"\n      }\n    ]\n  }\n}\n"},
          {".cursor/mcp.json", "{\n  \"mcpServers\": {\n    \"docs\": {\n      \"url\": "
                               "\"http://x\"\n    }\n  }\n}\n"}}},
        {AgentID::pi, {{".pi/agent/extensions/other.ts", "export default function () {}\n"}}},
        // Gemini CLI and Qwen Code keep hooks and servers in one settings file.
        {AgentID::gemini,
         {{".gemini/settings.json",
           "{\n  \"security\": {\n    \"auth\": {\n      \"selectedType\": \"gemini-api-key\"\n"
           "    }\n  },\n  \"mcpServers\": {\n    \"docs\": {\n      \"command\": \"docs\"\n"
           "    }\n  }\n}\n"}}},
        {AgentID::qwen,
         {{".qwen/settings.json",
           "{\n    \"hooks\": {\n        \"Stop\": [\n            {\n                \"hooks\": "
           "[\n                    {\n                        \"type\": \"command\",\n"
           "                        \"command\": \"say done\"\n                    }\n"
           "                ]\n            }\n        ]\n    },\n    \"model\": {\n"
           "        \"name\": \"qwen3-coder-plus\"\n    }\n}"}}},
        {AgentID::copilot,
         {{".copilot/hooks/audit.json", "{\"version\": 1, \"hooks\": {}}\n"},
          {".copilot/mcp-config.json",
           "{\n  \"mcpServers\": {\n    \"gh\": {\n      \"type\": \"http\",\n      "
           "\"url\": \"https://x\"\n    }\n  }\n}\n"}}},
        {AgentID::opencode,
         {{".config/opencode/opencode.json",
           "{\n  \"$schema\": \"https://x/config.json\",\n  \"theme\": \"dark\"\n}\n"},
          {".config/opencode/plugins/notify.js", "export const Notify = async () => ({});\n"}}},
        // Kilo Code's kilo.jsonc, read when it is the only one, with comments and commas.
        {AgentID::kilo,
         {{".config/kilo/kilo.jsonc",
           "{\n\t// mine\n\t\"theme\": \"dark\", /* dark */\n\t\"mcp\": {\n\t\t\"docs\": {\n"
           "\t\t\t\"type\": \"remote\",\n\t\t\t\"url\": \"https://x\",\n\t\t},\n\t},\n}"},
          {".config/kilo/plugins/notify.js", "export const Notify = async () => ({});\n"}}},
    };
    for (const auto& [agent, files] : cases) {
        // Each case has its own home and connector in place of the fixture's, because several
        // cases write the same files for the same agent.
        TemporaryHome caseHome;
        const AgentConnector caseConnector{caseHome.environment()};
        for (const auto& [file, text] : files)
            caseHome.write(file, text);

        caseConnector.connect(row(agent));
        EXPECT_EQ(caseConnector.status(row(agent)), IntegrationStatus::connected());
        for (const auto& [file, text] : files) {
            const auto path = caseHome.path() / file;
            // Not every listed file is edited: notify.js lies beside Tovo's plugin and stays as it
            // was. Such a file must have no backup, while an edited one must have a backup with
            // the original text.
            const bool edited = contents(path) != text;
            // An absent file reads as an empty optional, which differs from an empty text. The
            // empty config.toml, once edited, must therefore have a backup that exists and holds
            // nothing.
            EXPECT_EQ(contents(backupPath(path)), edited ? std::optional(text) : std::nullopt)
                << file;
        }
        caseConnector.disconnect(row(agent));
        // The agent's folder is still there, so it counts as installed but not connected.
        EXPECT_EQ(caseConnector.status(row(agent)), IntegrationStatus::available());
        for (const auto& [file, text] : files) {
            EXPECT_EQ(contents(caseHome.path() / file), text) << file;
        }
        // A second round keeps the first backup.
        caseConnector.connect(row(agent));
        for (const auto& [file, text] : files) {
            const auto backup = contents(backupPath(caseHome.path() / file));
            // Files that connect never edits, such as Pi's other.ts, have no backup and are passed
            // over.
            if (backup) {
                EXPECT_EQ(backup, text) << file;
            }
        }
    }
}

// Where one file holds the hooks and the server, both land in it and its one backup is the
// user's file; a foreign server named tovo blocks the whole file before anything is written.
TEST_F(AgentConnectorTest, OneSettingsFileForHooksAndServer) {
    const std::string settings = "{\n  \"ui\": {\n    \"theme\": \"Dracula\"\n  }\n}\n";
    const auto file = home.write(".gemini/settings.json", settings);
    const auto& gemini = row(AgentID::gemini);
    // Writing the settings file also created ~/.gemini, and that folder is enough for the agent to
    // count as installed.
    EXPECT_EQ(connector.status(gemini), IntegrationStatus::available());
    connector.connect(gemini);
    const auto& executable = connector.environment.executable;
    // The server is added to the text that already holds the hooks. The order is part of the
    // expected bytes, since the second edit works on the result of the first.
    EXPECT_EQ(contents(file),
              installMCP(gemini, installHooks(gemini, settings, executable), executable));
    // The backup holds the text from before both edits, not a halfway state with the hooks alone.
    EXPECT_EQ(contents(backupPath(file)), settings);
    EXPECT_EQ(connector.status(gemini), IntegrationStatus::connected());

    // Only the server is missing: the repair adds it and keeps the first backup.
    home.write(".gemini/settings.json", installHooks(gemini, settings, executable));
    // Hooks without the server are half a connection. That is reported as needsRepair, not as
    // available, although the hooks themselves are current.
    EXPECT_EQ(connector.status(gemini), IntegrationStatus::needsRepair());
    connector.connect(gemini);
    EXPECT_EQ(connector.status(gemini), IntegrationStatus::connected());
    EXPECT_EQ(contents(backupPath(file)), settings);

    // The entry has Tovo's name but runs another command, so it belongs to someone else and must
    // not be replaced.
    const std::string taken = R"({"mcpServers": {"tovo": {"command": "/usr/bin/other"}}})";
    const auto qwenFile = home.write(".qwen/settings.json", taken);
    EXPECT_EQ(reasonOfConnect(AgentID::qwen),
              "~/.qwen/settings.json: another MCP server is already named tovo");
    EXPECT_EQ(contents(qwenFile), taken);
    // The missing backup shows that the refusal came before the first write, not after a write
    // that was undone.
    EXPECT_FALSE(std::filesystem::exists(backupPath(qwenFile)));
}

// Tovo's hook file for Copilot CLI is its own: a file of the user's under that name is never
// overwritten, and disconnect deletes only Tovo's.
TEST_F(AgentConnectorTest, CopilotHookFileOfTheUsersIsLeftAlone) {
    // This is a valid Copilot hook file, so it is its content, not broken JSON, that marks it as
    // not Tovo's.
    const std::string mine = R"({"version": 1, "hooks": {"agentStop": [{"bash": "say done"}]}})";
    const auto file = home.write(".copilot/hooks/tovo.json", mine);
    EXPECT_EQ(connector.status(row(AgentID::copilot)),
              IntegrationStatus::blocked("~/.copilot/hooks/tovo.json: not written by Tovo"));
    EXPECT_EQ(reasonOfConnect(AgentID::copilot), "~/.copilot/hooks/tovo.json: not written by Tovo");
    // For disconnect a foreign file is no error: nothing in it is Tovo's, so there is nothing to
    // remove.
    EXPECT_EQ(reasonOfDisconnect(AgentID::copilot), "disconnected");
    EXPECT_EQ(contents(file), mine);
    // The MCP file could have been written, but a blocked hook file stops the whole connect and
    // leaves no server without hooks.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".copilot/mcp-config.json"));
}

// The hook file names the executable by its full path, so a moved program leaves entries that
// point to the old place. Connecting again must replace those entries, not add new ones next to
// them.
TEST_F(AgentConnectorTest, AMovedExecutableIsRepaired) {
    withExecutable("/old/place/tovo").connect(row(AgentID::cursor));
    const auto hooks = home.path() / ".cursor/hooks.json";
    // The result is not needed here: the call has already changed the fixture's connector, which
    // the next lines use.
    withExecutable("/new/place/tovo");
    EXPECT_EQ(connector.status(row(AgentID::cursor)), IntegrationStatus::needsRepair());
    connector.connect(row(AgentID::cursor));
    EXPECT_EQ(connector.status(row(AgentID::cursor)), IntegrationStatus::connected());
    EXPECT_EQ(contents(hooks)->find("/old/place"), std::string::npos);
    // The repair rewrites a file that Tovo created itself. With no file of the user's before it,
    // there is still nothing to keep as a backup.
    EXPECT_FALSE(std::filesystem::exists(backupPath(hooks)));
}

// Codex's server is told the data folder of the Tovo that connects it, and is repaired when
// that folder moves; the other agents hand their servers the user's environment.
TEST_F(AgentConnectorTest, CodexsServerFollowsTheDataFolder) {
    const auto config = home.write(".codex/config.toml", "model = \"o3\"\n");
    const auto& codex = row(AgentID::codex);
    // The variable is changed after the connector was built, so this also relies on the data
    // folder being read from the environment at each call.
    connector.environment.variables["XDG_DATA_HOME"] = "/home/ada/data";
    connector.connect(codex);
    // The blank line between the user's text and the block is added by connect, so it must go
    // again on disconnect.
    EXPECT_EQ(contents(config),
              "model = \"o3\"\n\n" + tomlBlockText("/opt/tovo/bin/tovo", "/home/ada/data"));
    EXPECT_EQ(connector.status(codex), IntegrationStatus::connected());

    connector.environment.variables["XDG_DATA_HOME"] = "/srv/data";
    // The executable is the same as before. The changed data folder alone makes the block out of
    // date.
    EXPECT_EQ(connector.status(codex), IntegrationStatus::needsRepair());
    connector.connect(codex);
    EXPECT_EQ(contents(config),
              "model = \"o3\"\n\n" + tomlBlockText("/opt/tovo/bin/tovo", "/srv/data"));

    // A relative value counts as no data folder. The block still names /srv/data, so it needs
    // repair, and the repaired block is the one built without a folder.
    connector.environment.variables["XDG_DATA_HOME"] = "relative";
    EXPECT_EQ(connector.status(codex), IntegrationStatus::needsRepair());
    connector.connect(codex);
    EXPECT_EQ(contents(config), "model = \"o3\"\n\n" + tomlBlockText("/opt/tovo/bin/tovo"));

    connector.environment.variables["XDG_DATA_HOME"] = "/srv/data";
    connector.connect(row(AgentID::cursor));
    // The variable is set to a valid folder at this point, so its absence from Cursor's file is
    // not just for want of a value.
    EXPECT_EQ(contents(home.path() / ".cursor/mcp.json")->find("XDG"), std::string::npos);
    connector.disconnect(codex);
    // The block and its blank line are both gone after three connects, so the repairs did not pile
    // up blank lines.
    EXPECT_EQ(contents(config), "model = \"o3\"\n");
    // The backup dates from the first connect. The later repairs must not overwrite it with a text
    // that already holds Tovo's block.
    EXPECT_EQ(contents(backupPath(config)), "model = \"o3\"\n");
}

// The user's settings live in another folder and are reached through a symbolic link. Renaming a
// new file over the link would turn it into a plain file and leave the real one unedited, so the
// edit has to land in the target.
TEST_F(AgentConnectorTest, ALinkedSettingsFileStaysALink) {
    const auto target = home.write("dotfiles/settings.json", "{\n  \"a\": 1\n}\n", 0600);
    // Creating a link does not create its parent folder, so .claude has to be made first.
    std::filesystem::create_directories(home.path() / ".claude");
    std::filesystem::create_symlink(target, home.path() / ".claude/settings.json");

    connector.connect(row(AgentID::claudeCode));
    EXPECT_TRUE(std::filesystem::is_symlink(home.path() / ".claude/settings.json"));
    // Reads the target by its own path, which shows that the hooks reached the linked file.
    EXPECT_EQ(hookState(row(AgentID::claudeCode), contents(target), "/opt/tovo/bin/tovo"),
              ConfigState::current());
    // The narrow mode must survive the edit; a new file made with default permissions could open
    // private settings to other users.
    EXPECT_EQ(testing::permissionsOf(target), 0600u);
    connector.disconnect(row(AgentID::claudeCode));
    EXPECT_EQ(contents(target), "{\n  \"a\": 1\n}\n");
}

// Puts a different obstacle in the way of each agent in turn: a folder, a FIFO, a foreign server,
// a foreign extension and an unreadable file. Where an agent has two files, one bad file must keep
// the other from being written as well.
TEST_F(AgentConnectorTest, BlockedFilesAreShownAndNeverWritten) {
    std::filesystem::create_directories(home.path() / ".claude/settings.json");
    const auto isDirectory = "~/.claude/settings.json: cannot be read: Is a directory";
    EXPECT_EQ(connector.status(row(AgentID::claudeCode)), IntegrationStatus::blocked(isDirectory));
    EXPECT_EQ(reasonOfConnect(AgentID::claudeCode), isDirectory);
    // The MCP file has no obstacle of its own. It stays absent because the hook file's trouble is
    // found before anything is written.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".claude.json"));
    // Disconnect refuses too: a file that cannot be read may hold Tovo's entries, so it cannot
    // report that they are gone.
    EXPECT_EQ(reasonOfDisconnect(AgentID::claudeCode), isDirectory);

    // A FIFO where the MCP file belongs: no hang, no write of the hook file either.
    std::filesystem::create_directories(home.path() / ".cursor");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The
    // connector has to notice the kind of file without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo((home.path() / ".cursor/mcp.json").c_str(), 0600), 0);
    const auto notRegular = "~/.cursor/mcp.json: cannot be read: not a regular file";
    EXPECT_EQ(connector.status(row(AgentID::cursor)), IntegrationStatus::blocked(notRegular));
    EXPECT_EQ(reasonOfConnect(AgentID::cursor), notRegular);
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".cursor/hooks.json"));

    const auto codexHooks = home.write(".codex/hooks.json", "{\"hooks\": {}}");
    home.write(".codex/config.toml", "[mcp_servers.tovo]\ncommand = \"x\"\n");
    // The hook file is fine and could be edited, but a server table with Tovo's name and another
    // command in the second file blocks both.
    EXPECT_EQ(reasonOfConnect(AgentID::codex),
              "~/.codex/config.toml: another MCP server is already named tovo");
    EXPECT_EQ(contents(codexHooks), "{\"hooks\": {}}");

    home.write(".pi/agent/extensions/tovo.ts", "// mine\n");
    EXPECT_EQ(connector.status(row(AgentID::pi)),
              IntegrationStatus::blocked("~/.pi/agent/extensions/tovo.ts: not written by Tovo"));
    // Called without the helper, so an exception would fail the test: leaving a foreign file alone
    // counts as success.
    connector.disconnect(row(AgentID::pi));
    EXPECT_EQ(contents(home.path() / ".pi/agent/extensions/tovo.ts"), "// mine\n");

    if (::geteuid() != 0) {  // root reads any file whatever its permissions
        // The config.toml from above still blocks Codex as well, yet status gives the hook file's
        // reason, so that file's trouble is reported first.
        const auto locked = home.write(".codex/hooks.json", "{}", 0000);
        EXPECT_EQ(
            connector.status(row(AgentID::codex)),
            IntegrationStatus::blocked("~/.codex/hooks.json: cannot be read: Permission denied"));
    }
}

// A file without write permission is the user's "don't touch": blocked, never replaced.
TEST_F(AgentConnectorTest, ReadOnlyFilesAreBlocked) {
    const std::string settings = "{\"model\": \"opus\"}\n";
    const auto hooks = home.write(".cursor/hooks.json", settings, 0444);
    const auto readOnly = "~/.cursor/hooks.json: is read-only";
    EXPECT_EQ(connector.status(row(AgentID::cursor)), IntegrationStatus::blocked(readOnly));
    EXPECT_EQ(reasonOfConnect(AgentID::cursor), readOnly);
    EXPECT_EQ(contents(hooks), settings);
    // The missing mcp.json could have been created, but then the server would stand there without
    // its hooks.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".cursor/mcp.json"));
    // Nothing of Tovo's to take out: disconnect has nothing to write.
    EXPECT_EQ(reasonOfDisconnect(AgentID::cursor), "disconnected");

    // Made read-only after a connect: disconnect refuses to rewrite it.
    std::filesystem::permissions(hooks, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    connector.connect(row(AgentID::cursor));
    // Keeps the text with Tovo's hooks in it, to compare with after each refused disconnect.
    const auto connected = contents(hooks);
    const auto mcp = home.path() / ".cursor/mcp.json";
    for (const auto& file : {hooks, mcp}) {
        std::filesystem::permissions(file, std::filesystem::perms(0444));
    }
    // Both files are read-only now, and the reason names the hook file. Once that one is writable
    // again, the reason moves on to mcp.json.
    EXPECT_EQ(reasonOfDisconnect(AgentID::cursor), readOnly);
    EXPECT_EQ(contents(hooks), connected);
    // A disconnect that cannot finish starts nothing: the hooks stay with the server.
    std::filesystem::permissions(hooks, std::filesystem::perms(0644));
    EXPECT_EQ(reasonOfDisconnect(AgentID::cursor), "~/.cursor/mcp.json: is read-only");
    EXPECT_EQ(contents(hooks), connected);
    std::filesystem::permissions(mcp, std::filesystem::perms(0644));
    EXPECT_EQ(reasonOfDisconnect(AgentID::cursor), "disconnected");
    // The refused attempts left no trace: the disconnect that goes through still restores the text
    // from before the connect.
    EXPECT_EQ(contents(hooks), settings);
}

// An array has no place for a named server, and replacing it would destroy the user's value.
// Connect therefore refuses before it creates the hook file.
TEST_F(AgentConnectorTest, MCPServersThatIsNoObjectBlocks) {
    const auto mcp = home.write(".cursor/mcp.json", "{\"mcpServers\": [1]}\n");
    EXPECT_EQ(connector.status(row(AgentID::cursor)),
              IntegrationStatus::blocked("~/.cursor/mcp.json: mcpServers is not an object"));
    EXPECT_EQ(reasonOfConnect(AgentID::cursor), "~/.cursor/mcp.json: mcpServers is not an object");
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".cursor/hooks.json"));
    // Disconnect takes another view of the same file: an array cannot hold an entry named tovo, so
    // there is nothing to remove and no error.
    connector.disconnect(row(AgentID::cursor));
    EXPECT_EQ(contents(mcp), "{\"mcpServers\": [1]}\n");
}

// The JSON breaks off after an opening brace. Both directions refuse and leave the text as it is,
// but only connect puts the file's path before the reason, so a caller of disconnect cannot count
// on finding it there.
TEST_F(AgentConnectorTest, InvalidJSONFailsConnectWithItsPathAndDisconnectBare) {
    const auto hooks = home.write(".cursor/hooks.json", "{\"hooks\": {");
    EXPECT_EQ(reasonOfConnect(AgentID::cursor), "~/.cursor/hooks.json: not valid JSON");
    EXPECT_EQ(reasonOfDisconnect(AgentID::cursor), "not valid JSON");
    EXPECT_EQ(contents(hooks), "{\"hooks\": {");
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".cursor/mcp.json"));
}

TEST_F(AgentConnectorTest, NotInstalledButHoldingTovosEntries) {
    // Without ~/.claude, Claude Code is not installed; its MCP file in home may still hold Tovo.
    const auto mcp = home.write(".claude.json", installMCP(row(AgentID::claudeCode),
                                                           std::string("{\n  \"a\": 1\n}\n"),
                                                           "/opt/tovo/bin/tovo"));
    // The missing program and folder outweigh the entry in .claude.json, so status alone does not
    // tell whether anything of Tovo's is left.
    EXPECT_EQ(connector.status(row(AgentID::claudeCode)), IntegrationStatus::notInstalled());
    // Disconnect must not depend on that status, or an entry left by a removed Claude Code could
    // never be cleaned up.
    connector.disconnect(row(AgentID::claudeCode));
    EXPECT_EQ(contents(mcp), "{\n  \"a\": 1\n}\n");
}

class ClaudeProgramRoad : public AgentConnectorTest {
protected:
    testing::StandInClaude claude{home};
    std::filesystem::path mcpFile = home.path() / ".claude.json";
    // The form in which a run is recorded: each argument followed by a bar. The "--" separates the
    // options for claude from the command of the server, here the Tovo executable with __mcp.
    std::string add = "mcp|add|--scope|user|tovo|--|/opt/tovo/bin/tovo|__mcp|";
    std::string remove = "mcp|remove|--scope|user|tovo|";
    using Runs = std::vector<std::string>;
};

TEST_F(ClaudeProgramRoad, AddsThroughTheProgram) {
    connector.connect(row(AgentID::claudeCode));
    EXPECT_EQ(claude.runs(), Runs{add});
    EXPECT_FALSE(std::filesystem::exists(mcpFile));  // the program writes it, not Tovo
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".claude/settings.json"));

    // The program's own file now holds the current entry: nothing runs.
    home.write(".claude.json",
               installMCP(row(AgentID::claudeCode), std::nullopt, "/opt/tovo/bin/tovo"));
    connector.connect(row(AgentID::claudeCode));
    // The recorded runs add up over the whole test, so a single add after two connects means that
    // the second ran nothing.
    EXPECT_EQ(claude.runs(), Runs{add});

    connector.disconnect(row(AgentID::claudeCode));
    EXPECT_EQ(claude.runs(), (Runs{add, remove}));
}

// The entry names an old executable. The order of the two runs matters: a remove that came last
// would take out the new entry.
TEST_F(ClaudeProgramRoad, AStaleEntryIsRemovedThenAdded) {
    home.write(".claude.json", installMCP(row(AgentID::claudeCode), std::nullopt, "/old/tovo"));
    connector.connect(row(AgentID::claudeCode));
    EXPECT_EQ(claude.runs(), (Runs{remove, add}));
}

TEST_F(ClaudeProgramRoad, AFailingRunStopsWithItsMessage) {
    // The blank lines and spaces around the message must not reach the reason, which ends up as
    // "Error: config is locked" after its prefix.
    claude.failVerb("add", "\n  Error: config is locked  \n\n");
    EXPECT_EQ(reasonOfConnect(AgentID::claudeCode),
              "claude mcp add failed: Error: config is locked");
    // The program runs first: its failure leaves the agent as it was.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".claude/settings.json"));
    EXPECT_EQ(connector.status(row(AgentID::claudeCode)), IntegrationStatus::available());

    home.write(".claude.json", installMCP(row(AgentID::claudeCode), std::nullopt, "/old/tovo"));
    claude.failVerb("remove", "");
    // A program that fails without a word gives an empty message, so the reason ends right after
    // the colon and space.
    EXPECT_EQ(reasonOfConnect(AgentID::claudeCode), "claude mcp remove failed: ");
    // The add is the failed run from the first connect. After it comes only the remove, since a
    // failed remove stops the connect before its own add.
    EXPECT_EQ(claude.runs(), (Runs{add, remove}));
}

// A program that never ends is given up at the deadline, and the agent is left as it was: not
// connected by a connect, still connected by a disconnect.
TEST_F(ClaudeProgramRoad, AHangingProgramLeavesTheAgentAsItWas) {
    // Kept short because each hanging run lasts until the deadline. The 1500 milliseconds appear
    // in the reason as 1.5 seconds.
    connector.claudeDeadline = std::chrono::milliseconds(1500);
    const auto settings = home.write(".claude/settings.json", "{\"model\": \"x\"}\n");
    claude.hangVerb("add");
    EXPECT_EQ(reasonOfConnect(AgentID::claudeCode),
              "claude mcp add failed: no answer within 1.5 seconds");
    EXPECT_EQ(contents(settings), "{\"model\": \"x\"}\n");
    EXPECT_EQ(connector.status(row(AgentID::claudeCode)), IntegrationStatus::available());

    // Ends the hang set up for add, so that the next connect goes through.
    std::filesystem::remove(home.path() / "bin/hang-add");
    connector.connect(row(AgentID::claudeCode));
    // Plays the part of the program, which would have stored the server. Without this entry the
    // agent would not count as connected at the end.
    home.write(".claude.json",
               installMCP(row(AgentID::claudeCode), std::nullopt, "/opt/tovo/bin/tovo"));
    const auto connected = contents(settings);
    claude.hangVerb("remove");
    EXPECT_EQ(reasonOfDisconnect(AgentID::claudeCode),
              "claude mcp remove failed: no answer within 1.5 seconds");
    // The program is run before the hooks are taken out, so giving up on it leaves hooks and
    // server together.
    EXPECT_EQ(contents(settings), connected);
    EXPECT_EQ(connector.status(row(AgentID::claudeCode)), IntegrationStatus::connected());
}

TEST_F(ClaudeProgramRoad, DisconnectRunsRemoveUnlessTheFileHoldsNothing) {
    // There is no .claude.json at all at this point, so there is no entry that would call for a
    // run.
    connector.disconnect(row(AgentID::claudeCode));
    home.write(".claude.json", "{}");
    connector.disconnect(row(AgentID::claudeCode));
    EXPECT_EQ(claude.runs(), Runs{});

    // The file cannot be parsed, so it may or may not hold the entry. In that doubt the program is
    // asked to remove it.
    home.write(".claude.json", "{ not json");
    connector.disconnect(row(AgentID::claudeCode));
    // One run after three disconnects: the missing file and the empty object caused none.
    EXPECT_EQ(claude.runs(), Runs{remove});
}

TEST_F(ClaudeProgramRoad, TheProgramSeesTheConfigFolder) {
    connector.environment.variables["CLAUDE_CONFIG_DIR"] = (home.path() / "cfg").string();
    connector.connect(row(AgentID::claudeCode));
    // Stops the test here if nothing ran, since the next line reads the first element.
    ASSERT_EQ(claude.lines().size(), 1u);
    // The spaces on both sides make the match cover the whole value, so a longer path that merely
    // begins with it would not pass.
    EXPECT_NE(claude.lines()[0].find(" config=" + (home.path() / "cfg").string() + " "),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "cfg/settings.json"));
}

}  // namespace
}  // namespace tovo
