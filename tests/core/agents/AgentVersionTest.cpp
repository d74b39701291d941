/*
 * Checks how the version in an npm package's package.json decides whether Tovo may connect to an
 * agent. The first test covers the parsing of the major number alone; the others lay out a package
 * in a temporary home, build an AgentConnector on that home's environment and ask it for the
 * status. For opencode a major version of 2 is blocked, while a version that cannot be read leaves
 * it available. Blocking stops a new connect, but a connection made earlier can still be taken
 * out.
 */
#include "core/agents/AgentVersion.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "core/agents/AgentConnector.h"
#include "core/agents/ConfigEditError.h"

namespace tovo {
namespace {

using testing::TemporaryHome;

// The number must stand at the very start and be followed by a separator or the end: "3+build.7"
// gives 3, "2x.0" gives nothing. A sign, a space or a "v" in front is refused too. 99999999999
// does not fit an int and must give nothing, not a wrapped number.
TEST(AgentVersion, MajorVersion) {
    struct Case {
        std::string version;
        std::optional<int> major;
    };
    const std::vector<Case> cases = {
        {"1.19.5", 1},
        {"2.0.0", 2},
        {"2.0.0-beta.1", 2},
        {"10.2.3", 10},
        {"2", 2},
        {"3+build.7", 3},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"v2.0.0", std::nullopt},
        {"-2.0.0", std::nullopt},
        {" 2.0.0", std::nullopt},
        {"2x.0", std::nullopt},
        {"99999999999.0.0", std::nullopt},
    };
    for (const auto& [version, major] : cases) {
        EXPECT_EQ(majorVersion(version), major) << version;
    }
}

// An agent installed from npm as npm lays it out: the program on the search path is a link into
// the package's own bin folder, beside which its package.json names the version.
std::filesystem::path install(const TemporaryHome& home, const std::string& program,
                              const std::optional<std::string>& packageJSON) {
    const auto package = std::filesystem::path("lib/node_modules/pkg");
    home.write((package / "bin" / program).string(), "#!/bin/sh\n", 0755);
    if (packageJSON) home.write((package / "package.json").string(), *packageJSON);
    std::filesystem::create_directories(home.path() / "bin");
    // Throws if the link is already there, so a program can be installed only once in each home.
    std::filesystem::create_symlink(home.path() / package / "bin" / program,
                                    home.path() / "bin" / program);
    return home.path() / package / "package.json";
}

const auto notYet = IntegrationStatus::blocked("opencode 2 is not supported yet");

TEST(AgentVersion, OpencodesNextMajorVersionIsBlockedWithItsReason) {
    struct Case {
        const char* name;
        std::optional<std::string> packageJSON;
        IntegrationStatus status;
    };
    const std::vector<Case> cases = {
        {"1.19.5", R"({"name": "opencode-ai", "version": "1.19.5"})",
         IntegrationStatus::available()},
        {"2.0.0", R"({"name": "opencode-ai", "version": "2.0.0"})", notYet},
        {"2.0.0-beta.1", R"({"version": "2.0.0-beta.1", "name": "opencode-ai"})", notYet},
        {"garbage", R"({"name": "opencode-ai", "version": "latest"})",
         IntegrationStatus::available()},
        {"no version", R"({"name": "opencode-ai"})", IntegrationStatus::available()},
        {"another package", R"({"name": "other", "version": "2.0.0"})",
         IntegrationStatus::available()},
        {"not JSON", "{ 2.0.0", IntegrationStatus::available()},
        {"missing", std::nullopt, IntegrationStatus::available()},
    };
    const auto& opencode = AgentIntegration::named(AgentID::opencode);
    for (const auto& [name, packageJSON, status] : cases) {
        // A new home for each row keeps one row's link and configuration out of the next.
        const TemporaryHome home;
        const AgentConnector connector{home.environment()};
        install(home, "opencode", packageJSON);
        EXPECT_EQ(connector.status(opencode), status) << name;
        if (status == notYet) {
            EXPECT_THROW(connector.connect(opencode), ConfigEditError) << name;
            // The refusal must come before any write: not even the configuration folder may
            // appear.
            EXPECT_FALSE(std::filesystem::exists(home.path() / ".config/opencode")) << name;
        } else {
            // An unreadable version must not merely look available; connecting has to work as
            // well.
            connector.connect(opencode);
            EXPECT_EQ(connector.status(opencode), IntegrationStatus::connected()) << name;
        }
    }
}

// Upgraded while connected: shown blocked, and disconnect still takes Tovo's plugin out.
TEST(AgentVersion, AnUpgradedOpencodeCanStillBeDisconnected) {
    const TemporaryHome home;
    const AgentConnector connector{home.environment()};
    const auto& opencode = AgentIntegration::named(AgentID::opencode);
    const auto package = install(home, "opencode", R"({"name":"opencode-ai","version":"1.19.5"})");
    connector.connect(opencode);
    // Only package.json changes here. The link and the program stay, so the new status can come
    // from nothing but the version, read again by the same connector.
    home.write(std::filesystem::relative(package, home.path()).string(),
               R"({"name":"opencode-ai","version":"2.1.0"})");
    EXPECT_EQ(connector.status(opencode), notYet);
    connector.disconnect(opencode);
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config/opencode/plugins/tovo.js"));
    // The configuration file itself stays after disconnect; only Tovo's "__mcp" entry has to be
    // gone from it.
    EXPECT_EQ(testing::contents(home.path() / ".config/opencode/opencode.json")->find("__mcp"),
              std::string::npos);
}

// Kilo Code numbers its versions apart from opencode's: none of them is blocked.
TEST(AgentVersion, KiloCodesVersionsAreItsOwn) {
    const TemporaryHome home;
    const AgentConnector connector{home.environment()};
    install(home, "kilo", R"({"name": "@kilocode/cli", "version": "7.7.7"})");
    EXPECT_EQ(connector.status(AgentIntegration::named(AgentID::kilo)),
              IntegrationStatus::available());
}

}  // namespace
}  // namespace tovo
