// Edits of one agent's files racing with other writers, all real processes: the agent itself
// rewriting its file, and other tovoctl.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "TovoctlProcess.h"
#include "support/TemporaryFolder.h"

namespace tovo {
namespace {

namespace fs = std::filesystem;

// An agent that keeps its 2 MB file current as agents do: read it, change a counter, write it
// to a new file and rename that over the old one. A counter found lower than the one it wrote
// last is an update someone took back. Keeps its count of rounds in the progress file; stops at
// the stop file, or after a bounded number of rounds; prints "<updates taken back> <rounds>".
constexpr const char* rewritingAgent = R"(import json, os, sys, time
path, stop, progress = sys.argv[1], sys.argv[2], sys.argv[3]
def write(document):
    with open(path + ".agent", "w") as out:
        json.dump(document, out, indent=2)
    os.replace(path + ".agent", path)
write({"version": 0, "padding": "x" * 2000000})
version = lost = 0
while version < 5000 and not os.path.exists(stop):
    with open(path) as source:
        document = json.load(source)
    if document["version"] != version:
        lost += 1
    version += 1
    document["version"] = version
    write(document)
    with open(progress + ".new", "w") as out:
        out.write(str(version))
    os.replace(progress + ".new", progress)
    time.sleep(0.02)
print(lost, version)
)";

// A `claude` that, like the real one, refuses to add a server twice or to remove one that is
// not there, and takes a while to start.
constexpr const char* strictClaude = R"(#!/bin/sh
sleep 0.2
case "$2" in
add)
  mkdir "$HOME/.tovo-registered" 2>/dev/null || { echo "MCP server tovo already exists" >&2; exit 1; }
  printf '{\n  "mcpServers": {\n    "tovo": {\n      "type": "stdio",\n      "command": "%s",\n      "args": ["__mcp"]\n    }\n  }\n}\n' "$7" > "$HOME/.claude.json.new"
  mv "$HOME/.claude.json.new" "$HOME/.claude.json" ;;
remove)
  rmdir "$HOME/.tovo-registered" 2>/dev/null || { echo "No MCP server found with name: tovo" >&2; exit 1; }
  printf '{\n  "mcpServers": {}\n}\n' > "$HOME/.claude.json.new"
  mv "$HOME/.claude.json.new" "$HOME/.claude.json" ;;
esac
)";

class TovoctlAgentRaceTest : public ::testing::Test {
protected:
    TovoctlAgentRaceTest() {
        fs::create_directories(home() / ".claude");
        fs::create_directories(folder / "bin");
    }

    fs::path home() const { return folder / "home"; }
    std::vector<std::string> environment() const {
        return {"HOME=" + home().string(), "PATH=" + (folder / "bin").string() + ":/usr/bin:/bin",
                "TOVO_CONTROL_SOCKET=" + (folder / "control.sock").string(), "TZ=UTC"};
    }
    std::unique_ptr<Tovoctl> start(const std::vector<std::string>& args) const {
        return std::make_unique<Tovoctl>(builtTovoctl(), args, environment());
    }
    std::string statusLine() const {
        auto agents = Tovoctl(builtTovoctl(), {"agents"}, environment()).wait().out;
        return agents.substr(0, agents.find('\n'));
    }

    // Holds the stand-ins the program runs.
    const test::TemporaryFolder temporary{test::TemporaryFolder::Holds::programs};
    const fs::path folder = temporary.path();
};

TEST_F(TovoctlAgentRaceTest, NoUpdateOfTheAgentIsTakenBack) {
    const auto file = home() / ".claude.json";
    const auto stop = folder / "stop";
    const auto progress = folder / "progress";
    std::ofstream(folder / "agent.py") << rewritingAgent;
    Tovoctl agent("/usr/bin/python3",
                  {(folder / "agent.py").string(), file.string(), stop.string(), progress.string()},
                  environment());
    const auto agentRounds = [&] {
        int rounds = 0;
        std::ifstream(progress) >> rounds;
        return rounds;
    };
    for (int waited = 0; !fs::exists(file) && waited < 600; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(file));

    int done = 0;
    // On a loaded machine Tovo's rounds can outrun the agent's: race on until it has rewritten
    // its file as often, within a bound.
    for (int round = 0; round < 30 || (agentRounds() < 30 && round < 600); ++round) {
        const auto verb = round % 2 == 0 ? "connect" : "disconnect";
        const auto finished = start({verb, "claude-code"})->wait();
        // Either done, or given up clearly after the agent rewrote the file each time.
        if (finished.exitStatus == 0) {
            ++done;
        } else {
            EXPECT_EQ(finished.err, "tovoctl: ~/.claude.json: changed while Tovo was editing it\n");
        }
    }
    std::ofstream(stop) << "";
    const auto result = agent.wait();
    std::istringstream numbers(result.out);
    int lost = -1;
    int rounds = 0;
    numbers >> lost >> rounds;
    EXPECT_EQ(lost, 0) << result.err;
    // The agent did rewrite its file throughout, and Tovo still got its edits in.
    EXPECT_GE(rounds, 30);
    EXPECT_GE(done, 15);
}

TEST_F(TovoctlAgentRaceTest, ConnectsAtOnceTakeTurns) {
    std::ofstream(folder / "bin/claude") << strictClaude;
    fs::permissions(folder / "bin/claude", fs::perms(0755));
    for (int round = 0; round < 4; ++round) {
        for (const auto* verb : {"connect", "disconnect"}) {
            auto first = start({verb, "claude-code"});
            auto second = start({verb, "claude-code"});
            for (auto* run : {first.get(), second.get()}) {
                const auto finished = run->wait();
                EXPECT_EQ(finished.exitStatus, 0) << verb << ": " << finished.err;
            }
            EXPECT_EQ(statusLine(),
                      std::string("Claude Code: ") +
                          (verb == std::string("connect") ? "Connected" : "Not connected"));
        }
    }
}

}  // namespace
}  // namespace tovo
