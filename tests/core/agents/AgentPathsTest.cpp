/*
 * Checks where each agent keeps its hook file, MCP file and configuration folder, and when an
 * agent counts as installed. An AgentEnvironment is built first, paths derives the locations and
 * names to look for from it, and isInstalled takes both. The tests of plain defaults and variables
 * use a made-up home, /home/ada. Those in which the answer depends on existing files work in a
 * temporary home and change it step by step.
 */
#include "core/agents/AgentPaths.h"

#include <gtest/gtest.h>

#include "TemporaryHome.h"

namespace tovo {
namespace {

using Strings = std::vector<std::string>;

// Sets HOME last, so it replaces a value in the argument. Since the map is taken by value, the
// caller's copy stays unchanged.
AgentEnvironment environmentWith(Environment variables) {
    variables["HOME"] = "/home/ada";
    return AgentEnvironment::from(variables, "/usr/bin/tovo");
}

// The unnamed namespace keeps this helper apart from the one of the same name in
// AgentConnectorTest.cpp, should both be linked into one program.
const AgentIntegration& row(AgentID id) {
    return AgentIntegration::named(id);
}

TEST(AgentPaths, DefaultsUnderHome) {
    const auto environment = environmentWith({});
    // The fields are given in order: hook file, MCP file, configuration folder, program names,
    // application names. Claude Code's MCP file lies beside its folder, not inside it.
    EXPECT_EQ(paths(row(AgentID::claudeCode), environment),
              (AgentPaths{"/home/ada/.claude/settings.json",
                          "/home/ada/.claude.json",
                          "/home/ada/.claude",
                          {"claude"},
                          {}}));
    EXPECT_EQ(paths(row(AgentID::codex), environment), (AgentPaths{"/home/ada/.codex/hooks.json",
                                                                   "/home/ada/.codex/config.toml",
                                                                   "/home/ada/.codex",
                                                                   {"codex"},
                                                                   {"codex.desktop"}}));
    EXPECT_EQ(paths(row(AgentID::cursor), environment),
              (AgentPaths{"/home/ada/.cursor/hooks.json", "/home/ada/.cursor/mcp.json",
                          "/home/ada/.cursor", Strings{"cursor-agent", "cursor"},
                          Strings{"cursor.desktop", "cursor*.appimage", "cursor"}}));
    // Pi has no MCP file, so code that uses the second field must allow for an empty optional.
    EXPECT_EQ(paths(row(AgentID::pi), environment),
              (AgentPaths{"/home/ada/.pi/agent/extensions/tovo.ts",
                          std::nullopt,
                          "/home/ada/.pi/agent",
                          {"pi"},
                          {}}));
}

TEST(AgentPaths, VariablesMoveTheFolders) {
    const auto environment = environmentWith(
        {{"CLAUDE_CONFIG_DIR", "/x"}, {"CODEX_HOME", "/c"}, {"PI_CODING_AGENT_DIR", "rel/pi"}});
    const auto claude = paths(row(AgentID::claudeCode), environment);
    EXPECT_EQ(claude.hooks, "/x/settings.json");
    // Setting the variable does more than swap the folder: .claude.json moves inside it, while by
    // default it lies next to .claude in home.
    EXPECT_EQ(claude.mcp, "/x/.claude.json");
    EXPECT_EQ(claude.configDirectory, "/x");
    EXPECT_EQ(paths(row(AgentID::codex), environment).mcp, "/c/config.toml");
    // A relative value is used as it stands and not joined to the home folder. XDG_CONFIG_HOME is
    // treated differently: there a relative value is ignored.
    EXPECT_EQ(paths(row(AgentID::pi), environment).hooks, "rel/pi/extensions/tovo.ts");

    // An empty value must behave like an unset one. Taken literally it would give a path such as
    // /config.toml or one without a folder.
    const auto empty = environmentWith({{"CODEX_HOME", ""}, {"CLAUDE_CONFIG_DIR", ""}});
    const auto codex = paths(row(AgentID::codex), empty);
    EXPECT_EQ(codex.hooks, "/home/ada/.codex/hooks.json");
    EXPECT_EQ(codex.mcp, "/home/ada/.codex/config.toml");
    EXPECT_EQ(codex.configDirectory, "/home/ada/.codex");
    EXPECT_EQ(paths(row(AgentID::claudeCode), empty).mcp, "/home/ada/.claude.json");
}

TEST(AgentPaths, TheOtherAgentsDefaultsAndVariables) {
    struct Case {
        AgentID agent;
        Environment variables;
        AgentPaths expected;
    };
    // The agents read their variables in different ways. GEMINI_CLI_HOME=/g leads to /g/.gemini,
    // whereas QWEN_HOME=/q and COPILOT_HOME=/p name the configuration folder itself, and
    // XDG_CONFIG_HOME=/x gets a folder per agent below it. For Gemini CLI and Qwen Code the first
    // two fields are equal, which tells the connector that hooks and server share a file.
    const std::vector<Case> cases = {
        {AgentID::gemini,
         {},
         {"/home/ada/.gemini/settings.json", "/home/ada/.gemini/settings.json", "/home/ada/.gemini",
          Strings{"gemini"}, Strings{}}},
        // Gemini CLI's variable stands for the home folder, which holds .gemini.
        {AgentID::gemini,
         {{"GEMINI_CLI_HOME", "/g"}},
         {"/g/.gemini/settings.json", "/g/.gemini/settings.json", "/g/.gemini", Strings{"gemini"},
          Strings{}}},
        {AgentID::qwen,
         {},
         {"/home/ada/.qwen/settings.json", "/home/ada/.qwen/settings.json", "/home/ada/.qwen",
          Strings{"qwen"}, Strings{}}},
        {AgentID::qwen,
         {{"QWEN_HOME", "/q"}},
         {"/q/settings.json", "/q/settings.json", "/q", Strings{"qwen"}, Strings{}}},
        {AgentID::copilot,
         {},
         {"/home/ada/.copilot/hooks/tovo.json", "/home/ada/.copilot/mcp-config.json",
          "/home/ada/.copilot", Strings{"copilot"}, Strings{}}},
        {AgentID::copilot,
         {{"COPILOT_HOME", "/p"}},
         {"/p/hooks/tovo.json", "/p/mcp-config.json", "/p", Strings{"copilot"}, Strings{}}},
        {AgentID::opencode,
         {},
         {"/home/ada/.config/opencode/plugins/tovo.js", "/home/ada/.config/opencode/opencode.json",
          "/home/ada/.config/opencode", Strings{"opencode"}, Strings{}}},
        {AgentID::opencode,
         {{"XDG_CONFIG_HOME", "/x"}},
         {"/x/opencode/plugins/tovo.js", "/x/opencode/opencode.json", "/x/opencode",
          Strings{"opencode"}, Strings{}}},
        // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
        {AgentID::opencode,
         {{"XDG_CONFIG_HOME", "x"}},
         {"/home/ada/.config/opencode/plugins/tovo.js", "/home/ada/.config/opencode/opencode.json",
          "/home/ada/.config/opencode", Strings{"opencode"}, Strings{}}},
        // Kilo Code, opencode's fork, in a folder of its own.
        {AgentID::kilo,
         {},
         {"/home/ada/.config/kilo/plugins/tovo.js", "/home/ada/.config/kilo/kilo.json",
          "/home/ada/.config/kilo", Strings{"kilo", "kilocode"}, Strings{}}},
        {AgentID::kilo,
         {{"XDG_CONFIG_HOME", "/x"}},
         {"/x/kilo/plugins/tovo.js", "/x/kilo/kilo.json", "/x/kilo", Strings{"kilo", "kilocode"},
          Strings{}}},
    };
    for (const auto& [agent, variables, expected] : cases) {
        EXPECT_EQ(paths(row(agent), environmentWith(variables)), expected) << rawValue(agent);
    }
}

// opencode reads opencode.jsonc when that is the only one of the two; Kilo Code its kilo.jsonc.
TEST(AgentPaths, OpencodeJSONCWhenItIsTheOnlyOne) {
    // The file names are given without their extension, so that both variants can be formed from
    // one value.
    for (const auto& [agent, file] : {std::pair{AgentID::opencode, ".config/opencode/opencode"},
                                      std::pair{AgentID::kilo, ".config/kilo/kilo"}}) {
        testing::TemporaryHome home;
        const auto environment = home.environment();
        // Works the path out again at each call, because the answer depends on which files exist
        // at that moment.
        const auto mcpPath = [&] { return paths(row(agent), environment).mcp; };
        const std::string json = std::string(file) + ".json";
        const std::string jsonc = std::string(file) + ".jsonc";
        // With neither file present the answer is the .json name, which is the one a connect would
        // create.
        EXPECT_EQ(mcpPath(), home.path() / json);
        home.write(jsonc, "{}");
        EXPECT_EQ(mcpPath(), home.path() / jsonc);
        home.write(json, "{}");
        // As soon as both exist, .json wins again.
        EXPECT_EQ(mcpPath(), home.path() / json);
    }
}

TEST(AgentPaths, InstalledByFolderProgramOrApplication) {
    testing::TemporaryHome home;
    auto environment = home.environment();
    // Replaces the search path and application folders by folders inside the temporary home, so
    // that programs installed on the machine cannot affect the result.
    environment.searchPath = {home.path() / "one", home.path() / "two"};
    environment.applications = {home.path() / "share/applications", home.path() / "Applications",
                                home.path() / "opt"};
    // Goes through paths and the disk again at each call, so it sees the files added since the
    // last one.
    const auto installed = [&](AgentID id) {
        return isInstalled(paths(row(id), environment), environment);
    };
    // Without this starting point the later checks could pass for an agent that had counted as
    // installed from the beginning.
    for (const auto id : allAgentIDs)
        EXPECT_FALSE(installed(id));

    std::filesystem::create_directories(home.path() / ".pi/agent");
    EXPECT_TRUE(installed(AgentID::pi));

    home.write("one/cursor", "", 0644);  // not executable: does not count
    EXPECT_FALSE(installed(AgentID::cursor));
    // The file in the first folder is still there, so the search has to continue to the second
    // one.
    home.write("two/cursor", "#!/bin/sh\n", 0755);
    EXPECT_TRUE(installed(AgentID::cursor));

    // Codex has neither folder nor program here, so the desktop entry alone must be enough.
    home.write("share/applications/codex.desktop", "[Desktop Entry]\n");
    EXPECT_TRUE(installed(AgentID::codex));

    // A configuration folder that is a link to nowhere does not count.
    std::filesystem::create_symlink(home.path() / "nowhere", home.path() / ".claude");
    // The link itself exists, but its target does not, so the check has to follow the link.
    EXPECT_FALSE(installed(AgentID::claudeCode));
}

TEST(AgentPaths, CursorsDesktopApplication) {
    struct Case {
        std::string file;
        bool installed;
    };
    // The names are compared without regard to case, so Cursor-1.4.2-x86_64.AppImage fits
    // cursor*.appimage. The pattern must cover the whole name: my-cursor.AppImage fails at its
    // start and Cursorless.txt at its end. A desktop entry must be cursor.desktop exactly, which
    // rules out the URL handler.
    const std::vector<Case> cases = {
        {"Applications/Cursor-1.4.2-x86_64.AppImage", true},
        {"Applications/cursor.AppImage", true},
        {"share/applications/cursor.desktop", true},
        {"opt/cursor/cursor", true},
        {"Applications/Cursorless.txt", false},
        {"Applications/my-cursor.AppImage", false},
        {"share/applications/cursor-url-handler.desktop", false},
    };
    for (const auto& [file, expected] : cases) {
        testing::TemporaryHome home;
        auto environment = home.environment();
        environment.applications = {home.path() / "share/applications",
                                    home.path() / "Applications", home.path() / "opt"};
        // The file is empty and gets no special mode, since for an application its name and place
        // decide.
        home.write(file, "");
        EXPECT_EQ(isInstalled(paths(row(AgentID::cursor), environment), environment), expected)
            << file;
    }
}

}  // namespace
}  // namespace tovo
