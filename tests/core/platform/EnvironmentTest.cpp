/*
 * Checks how the data folder is derived from environment variables, and that the real process
 * environment can be read.
 */
#include "core/platform/Environment.h"

#include <gtest/gtest.h>

namespace tovo {
namespace {

// XDG_DATA_HOME counts when it is an absolute path. An empty or relative value falls back to
// .local/share under HOME.
TEST(Environment, ApplicationSupportFollowsXdgDataHome) {
    struct Case {
        Environment environment;
        std::filesystem::path folder;
    };
    const std::vector<Case> cases = {
        {{{"HOME", "/home/ada"}}, "/home/ada/.local/share/Tovo"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}}, "/data/Tovo"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", ""}}, "/home/ada/.local/share/Tovo"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "relative/share"}},
         "/home/ada/.local/share/Tovo"},
    };
    for (const auto& [environment, folder] : cases) {
        EXPECT_EQ(applicationSupportFolder(environment), folder);
    }
}

TEST(Environment, ReadsTheProcessEnvironment) {
    // The value contains an equals sign itself, so an entry must be split at the first one.
    ASSERT_EQ(setenv("TOVO_ENVIRONMENT_TEST", "a=b", 1), 0);
    const auto environment = processEnvironment();
    ASSERT_NE(nonEmpty(environment, "TOVO_ENVIRONMENT_TEST"), nullptr);
    EXPECT_EQ(*nonEmpty(environment, "TOVO_ENVIRONMENT_TEST"), "a=b");
    unsetenv("TOVO_ENVIRONMENT_TEST");
}

}  // namespace
}  // namespace tovo
