// A process killed while it replaces an agent's configuration file must leave the user's file
// whole: the old bytes or the new ones. Real processes killed with SIGKILL at random moments
// across the whole write, on real files.
#include <chrono>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "core/agents/ConfigFileWriter.h"
#include "core/files/AtomicFile.h"
#include "core/files/RegularFileReader.h"

namespace tovo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Distinct bytes at every position, of different lengths, so that a torn, mixed or short file
// equals neither.
std::string document(char letter, std::size_t size) {
    std::string text = "{\"filler\": \"";
    for (std::size_t i = 0; text.size() < size; ++i)
        text += static_cast<char>(letter + static_cast<char>(i % 7));
    return text + "\"}\n";
}

pid_t startWriting(const AgentEnvironment& environment, const std::filesystem::path& file,
                   const std::string& old, const std::string& replacement) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            writeConfigFile(environment, replacement, file, old, true);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    return child;
}

// The child's exit status, or -1 when it did not end within the limit (it is then killed).
int waitWithin(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return status;
}

TEST(ConfigFileCrash, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewBytes) {
    const TemporaryHome home;
    const auto environment = home.environment();
    const auto file = home.path() / ".claude.json";
    const std::string old = document('a', 1 << 20);
    const std::string replacement = document('n', (1 << 20) + 4099);
    const RegularFileReader reader(64 << 20);

    // How long a whole replacement takes here, so the kills spread over all of it.
    home.write(".claude.json", old);
    const auto started = Clock::now();
    ASSERT_EQ(
        waitWithin(startWriting(environment, file, old, replacement), std::chrono::seconds(20)), 0);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    ASSERT_EQ(reader.read(file).bytes, replacement);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(0, whole.count() * 12 / 10);
    int iterations = 0, sawOld = 0, sawNew = 0;
    const auto testDeadline = Clock::now() + std::chrono::seconds(20);
    while (iterations < 200 && Clock::now() < testDeadline) {
        std::filesystem::remove(backupPath(file));
        home.write(".claude.json", old);
        const pid_t child = startWriting(environment, file, old, replacement);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        const int status = waitWithin(child, std::chrono::seconds(20));
        ASSERT_NE(status, -1) << "the writer did not end";
        ++iterations;

        const auto read = reader.read(file);
        ASSERT_TRUE(read.bytes) << "iteration " << iterations << ": " << read.reason;
        ASSERT_TRUE(*read.bytes == old || *read.bytes == replacement)
            << "iteration " << iterations << ": a file of " << read.bytes->size()
            << " bytes that is neither";
        (*read.bytes == old ? sawOld : sawNew) += 1;
        // The backup, where there is one, is the user's file whole.
        const auto backup = reader.read(backupPath(file));
        if (backup.failure != RegularFileRead::Failure::missing) {
            ASSERT_EQ(backup.bytes, old) << "iteration " << iterations;
        }
        // What a kill leaves beside is only temporary files, each of the one known form.
        for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
            const auto name = entry.path().filename().string();
            if (name == ".claude.json" || name == ".claude.json.tovo-backup") continue;
            EXPECT_TRUE(AtomicFile::isTemporaryName(name, ".claude.json") ||
                        AtomicFile::isTemporaryName(name, ".claude.json.tovo-backup"))
                << name;
            std::filesystem::remove(entry.path());
        }
    }
    // The kills landed both before and after the replacement.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    std::printf("%d kills: %d left the old bytes, %d the new\n", iterations, sawOld, sawNew);
}

}  // namespace
}  // namespace tovo::testing
