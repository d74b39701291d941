// Connecting Claude Code writes Tovo's MCP server into ~/.claude.json, which Claude Code grows
// to many megabytes with its per-project history. Measured on a generated 20 MB file, file read
// and durable atomic write included, beside a plain copy of the same file (read it, write it
// through a temporary file, fsync it, rename, fsync the folder) as the baseline. A first connect
// also keeps the user's file once as a backup, written as durably.
//
// Each run starts from the user's file on disk, as it usually is. A file written moments before
// (the agent rewrites it often) is measured too: its pages are still dirty, and the backup, a
// second name for the same file, keeps them, so the connect's syncs also write that file out,
// where the plain copy, which takes the file's only name, lets the kernel drop them unwritten.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/agents/AgentConnector.h"
#include "core/agents/ConfigFileContent.h"

namespace {

using tovo::AgentConnector;
using tovo::AgentEnvironment;
using tovo::AgentID;
using tovo::AgentIntegration;

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count <= 0) std::abort();
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

// A ~/.claude.json laid out as Claude Code writes it: two-space indentation, one member per
// line, a project entry per folder with its prompt history.
std::string generatedClaudeJSON(std::size_t targetBytes) {
    std::string text = "{\n  \"numStartups\": 412,\n  \"installMethod\": \"native\",\n"
                       "  \"autoUpdates\": true,\n  \"mcpServers\": {\n    \"filesystem\": {\n"
                       "      \"type\": \"stdio\",\n      \"command\": \"npx\",\n"
                       "      \"args\": [\n        \"-y\",\n        \"@modelcontextprotocol/"
                       "server-filesystem\"\n      ]\n    }\n  },\n  \"projects\": {\n";
    for (int project = 0; text.size() < targetBytes; ++project) {
        if (project > 0) text += ",\n";
        text += "    \"/home/ada/src/project-" + std::to_string(project) + "\": {\n";
        text += "      \"allowedTools\": [],\n      \"history\": [\n";
        for (int entry = 0; entry < 40; ++entry) {
            if (entry > 0) text += ",\n";
            text += "        {\n          \"display\": \"Refactor the parser in module " +
                    std::to_string(entry) +
                    " so that it keeps \\\"raw\\\" text and handles \\u00e9 escapes\",\n"
                    "          \"pastedContents\": {}\n        }";
        }
        text += "\n      ],\n      \"lastCost\": 0.4187,\n      \"lastDuration\": 913245,\n"
                "      \"hasTrustDialogAccepted\": true\n    }";
    }
    text += "\n  },\n  \"userID\": \"0f3c\"\n}\n";
    return text;
}

class Fixture {
public:
    Fixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        home_ = pattern;
        original_ = generatedClaudeJSON(20 * 1024 * 1024);
        environment_.home = home_;
        environment_.variables = {{"HOME", home_.string()}};
        environment_.executable = "/usr/local/bin/tovo";
        environment_.searchPath = {home_ / "bin"};  // no `claude` program there
    }
    ~Fixture() { std::filesystem::remove_all(home_); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    enum class UserFile { onDisk, justWritten };

    // The user's files as they were before any connect.
    void reset(UserFile state) const {
        std::filesystem::remove_all(home_ / ".claude");
        std::filesystem::remove(home_ / ".claude.json.tovo-backup");
        const auto file = home_ / ".claude.json";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        writeAll(fd, original_);
        if (state == UserFile::onDisk && ::fsync(fd) != 0) std::abort();
        ::close(fd);
        if (state == UserFile::onDisk) syncFolder(home_);
    }

    AgentConnector connector() const { return AgentConnector{environment_}; }
    std::filesystem::path claudeJSON() const { return home_ / ".claude.json"; }
    std::size_t size() const { return original_.size(); }

private:
    std::filesystem::path home_;
    std::string original_;
    AgentEnvironment environment_;
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void plainCopy(const std::filesystem::path& file) {
    const auto content = tovo::ConfigFileContent::read(file);
    auto temporary = file;
    temporary += ".copy";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    writeAll(fd, *content.bytes);
    if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
    std::filesystem::rename(temporary, file);
    syncFolder(file.parent_path());
}

void BaselinePlainCopy(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fixture().reset(Fixture::UserFile::onDisk);
        state.ResumeTiming();
        plainCopy(fixture().claudeJSON());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture().size()));
}

void connectClaudeCode(benchmark::State& state, Fixture::UserFile userFile) {
    const auto connector = fixture().connector();
    const auto& claude = AgentIntegration::named(AgentID::claudeCode);
    for (auto _ : state) {
        state.PauseTiming();
        fixture().reset(userFile);
        state.ResumeTiming();
        connector.connect(claude);
    }
    if (connector.status(claude) != tovo::IntegrationStatus::connected()) {
        state.SkipWithError("Claude Code did not end up connected");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture().size()));
}

void ConnectClaudeCode(benchmark::State& state) {
    connectClaudeCode(state, Fixture::UserFile::onDisk);
}

void ConnectClaudeCodeToAFileJustWritten(benchmark::State& state) {
    connectClaudeCode(state, Fixture::UserFile::justWritten);
}

BENCHMARK(BaselinePlainCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(ConnectClaudeCode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(ConnectClaudeCodeToAFileJustWritten)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// Prints the ratio of each run to the baseline after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto baseline = seconds_.find("BaselinePlainCopy/min_time:2.000/real_time");
        const auto connect = seconds_.find("ConnectClaudeCode/min_time:2.000/real_time");
        if (baseline == seconds_.end() || connect == seconds_.end()) return;
        std::printf("connect %.1f ms, plain copy with fsync %.1f ms, ratio %.2f (goal: connect "
                    "under 300 ms)\n",
                    connect->second, baseline->second, connect->second / baseline->second);
        const auto justWritten =
            seconds_.find("ConnectClaudeCodeToAFileJustWritten/min_time:2.000/real_time");
        if (justWritten == seconds_.end()) return;
        std::printf("connect to a file just written %.1f ms\n", justWritten->second);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
