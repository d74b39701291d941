/*
 * Checks how a map of variables becomes the folders in which programs and desktop applications are
 * looked for, and how the resulting AgentEnvironment answers questions about variables, programs
 * and paths. The variables are handed to from as plain values, so the results do not hang on the
 * settings of the machine. The order of the search path is part of the contract, because which
 * returns the first match. Only the test of that lookup puts real files on disk.
 */
#include "core/agents/AgentEnvironment.h"

#include <gtest/gtest.h>

#include "TemporaryHome.h"

namespace tovo {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Splitting "/a::/b:" at the colons also gives two empty pieces. They are dropped, which leaves /a
// and /b before the fixed folders.
TEST(AgentEnvironment, SearchPathIsPATHThenFixedFolders) {
    const auto environment =
        AgentEnvironment::from({{"HOME", "/home/ada"}, {"PATH", "/a::/b:"}}, "/usr/bin/tovo");
    EXPECT_EQ(environment.searchPath,
              (Paths{"/a", "/b", "/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin",
                     "/home/ada/.local/bin", "/home/ada/.claude/local", "/home/ada/.npm-global/bin",
                     "/home/ada/.bun/bin", "/home/ada/.volta/bin"}));
    EXPECT_EQ(environment.executable, "/usr/bin/tovo");
    EXPECT_EQ(environment.home, "/home/ada");

    // With PATH unset the list begins directly with the fixed folders, without an empty entry in
    // front.
    const auto withoutPATH = AgentEnvironment::from({{"HOME", "/home/ada"}}, "/usr/bin/tovo");
    EXPECT_EQ(withoutPATH.searchPath.front(), "/home/linuxbrew/.linuxbrew/bin");
}

TEST(AgentEnvironment, ApplicationFoldersFollowXDG) {
    const auto defaults = AgentEnvironment::from({{"HOME", "/home/ada"}}, "tovo");
    EXPECT_EQ(defaults.applications,
              (Paths{"/home/ada/.local/share/applications", "/usr/local/share/applications",
                     "/usr/share/applications", "/home/ada/Applications", "/opt"}));

    // The relative entry in the middle is skipped, while /x and /y keep their order. The last two
    // folders do not depend on the XDG variables.
    const auto moved = AgentEnvironment::from(
        {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}, {"XDG_DATA_DIRS", "/x:relative:/y"}},
        "tovo");
    EXPECT_EQ(moved.applications, (Paths{"/data/applications", "/x/applications", "/y/applications",
                                         "/home/ada/Applications", "/opt"}));
}

// The data folder as Tovo itself reads XDG_DATA_HOME: a relative value is no folder.
TEST(AgentEnvironment, DataHomeIsAnAbsoluteXDGDataHome) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> dataHome;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"relative/share", std::nullopt},
        {"/home/ada/data", "/home/ada/data"},
    };
    for (const auto& [value, dataHome] : cases) {
        Environment variables{{"HOME", "/home/ada"}};
        // Keeps a variable that is not set apart from one set to an empty text, although both must
        // give no folder.
        if (value) variables["XDG_DATA_HOME"] = *value;
        EXPECT_EQ(AgentEnvironment::from(variables, "tovo").dataHome(), dataHome)
            << value.value_or("<unset>");
    }
}

TEST(AgentEnvironment, EmptyVariableCountsAsUnset) {
    const auto environment =
        AgentEnvironment::from({{"HOME", "/h"}, {"CODEX_HOME", ""}, {"A", "x"}}, "tovo");
    EXPECT_EQ(environment.variable("CODEX_HOME"), std::nullopt);
    EXPECT_EQ(environment.variable("MISSING"), std::nullopt);
    EXPECT_EQ(environment.variable("A"), "x");
}

TEST(AgentEnvironment, WhichFindsTheFirstExecutableFile) {
    testing::TemporaryHome home;
    auto environment = home.environment();
    // Each folder holds the same name, and the first two are traps: a file without execute
    // permission, then a folder that has it. The search must go on past both.
    environment.searchPath = {home.path() / "one", home.path() / "two", home.path() / "three"};
    home.write("one/cursor", "not executable", 0644);
    std::filesystem::create_directories(home.path() / "two/cursor");  // a folder is no program
    ::chmod((home.path() / "two/cursor").c_str(), 0755);
    home.write("three/cursor", "#!/bin/sh\n", 0755);

    EXPECT_EQ(environment.which("cursor"), home.path() / "three/cursor");
    EXPECT_EQ(environment.which("claude"), std::nullopt);
}

TEST(AgentEnvironment, DisplayPathShortensOnlyTheHomeFolder) {
    AgentEnvironment environment;
    environment.home = "/home/ann";
    EXPECT_EQ(environment.displayPath("/home/ann/.claude/settings.json"),
              "~/.claude/settings.json");
    // The text begins with "/home/ann", but the match must end at a slash, so the home of another
    // user stays in full.
    EXPECT_EQ(environment.displayPath("/home/anne/x"), "/home/anne/x");
    EXPECT_EQ(environment.displayPath("/home/ann"), "/home/ann");
    EXPECT_EQ(environment.displayPath("/etc/x"), "/etc/x");

    // A slash at the end of the home folder must not change the result.
    environment.home = "/home/ann/";
    EXPECT_EQ(environment.displayPath("/home/ann/.codex/config.toml"), "~/.codex/config.toml");
    // With the root as home, each absolute path would lie under it and /etc/x would turn into
    // ~/etc/x, so nothing is shortened.
    environment.home = "/";
    EXPECT_EQ(environment.displayPath("/etc/x"), "/etc/x");
}

}  // namespace
}  // namespace tovo
