/*
 * Runs readInput against real pipes and a pseudo-terminal to check what ends a read: the writer
 * closing, the time-out or the size limit, with a terminal giving nothing. Pipe owns both
 * descriptors, so a thread can feed one end while the test reads the other. Such a thread holds
 * the Pipe by reference and has to be joined before the Pipe goes out of scope.
 */
#include "core/commands/StandardInput.h"

#include <chrono>
#include <csignal>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tovo {
namespace {

using namespace std::chrono_literals;

// Both ends of a pipe, closed on the way out.
struct Pipe {
    Pipe() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe(ends), 0);
        reading = ends[0];
        writing = ends[1];
    }
    ~Pipe() {
        closeReading();
        closeWriting();
    }
    // A copy would close the same descriptors a second time, perhaps after their numbers had been
    // reused.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void closeReading() {
        if (reading >= 0) close(reading);
        // Marking the end as closed lets the destructor call this again without effect.
        reading = -1;
    }
    void closeWriting() {
        if (writing >= 0) close(writing);
        writing = -1;
    }
    // Writes all of text unless the reader goes away.
    void write(std::string_view text) const {
        while (!text.empty()) {
            // A pipe may take only part of the text, so the loop drops what was accepted and
            // offers the rest.
            const ssize_t count = ::write(writing, text.data(), text.size());
            if (count <= 0) return;
            text.remove_prefix(static_cast<size_t>(count));
        }
    }

    int reading;
    int writing;
};

Seconds elapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start;
}

TEST(StandardInput, ReadsAPayloadWrittenInPiecesWhole) {
    Pipe input;
    std::thread writer([&] {
        for (const char* piece :
             {R"({"hook_event_name":)", R"("Stop",)", R"("session_id":)", R"("abc"})", "\n"}) {
            input.write(piece);
            std::this_thread::sleep_for(100ms);
        }
        // Gives the reader its end of input, so that it need not wait for the time-out.
        input.closeWriting();
    });
    const std::string bytes = readInput(input.reading, standardInputLimit, standardInputTimeout);
    writer.join();
    EXPECT_EQ(bytes, "{\"hook_event_name\":\"Stop\",\"session_id\":\"abc\"}\n");
}

TEST(StandardInput, StopsWaitingForASilentWriterAtTheTimeOut) {
    Pipe input;
    input.write("{\"partial\":");
    const auto start = std::chrono::steady_clock::now();
    const std::string bytes = readInput(input.reading, standardInputLimit, standardInputTimeout);
    const Seconds waited = elapsedSince(start);
    EXPECT_EQ(bytes, "{\"partial\":");
    EXPECT_GE(waited.count(), 0.9);
    EXPECT_LT(waited.count(), 10.0) << "the read must not wait for the writer to close";
}

TEST(StandardInput, StopsAfterTheChunkThatReachesTheLimit) {
    // The writer blocks on the full pipe once the reader stops; closing the reading end must
    // fail its write rather than end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // The running alphabet shows up a lost stretch, since the letters after it shift unless its
    // length is a multiple of 26.
    std::string payload(2 * 1024 * 1024, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>('a' + i % 26);
    }
    Pipe input;
    std::thread writer([&] { input.write(payload); });
    const std::string bytes = readInput(input.reading, standardInputLimit, Seconds{30.0});
    input.closeReading();
    writer.join();

    EXPECT_GE(bytes.size(), standardInputLimit);
    // The last chunk may pass the limit, but by less than one chunk.
    EXPECT_LT(bytes.size(), standardInputLimit + standardInputChunk);
    EXPECT_EQ(bytes, payload.substr(0, bytes.size()));
}

TEST(StandardInput, ReadsNothingFromATerminal) {
    int controller = -1;
    int terminal = -1;
    if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    // With a line already waiting, an empty result means the terminal was refused, not that it had
    // nothing to give.
    ASSERT_EQ(::write(controller, "typed\n", 6), 6);
    EXPECT_EQ(readInput(terminal, standardInputLimit, Seconds{30.0}), "");
    close(terminal);
    close(controller);
}

}  // namespace
}  // namespace tovo
