/*
 * Checks that RegularFileReader returns the bytes of regular files up to its bound and gives a
 * failure kind and a reason for other paths. One table holds a path for each kind of file,
 * including a FIFO and a socket, whose opening behaves differently from that of plain files. The
 * table's reads go through a helper with a time limit, so a reader that blocks fails the test
 * rather than hanging it. A second test uses /proc, where the reported size can't be relied on.
 */
#include "core/files/RegularFileReader.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace tovo::test {
namespace {

using Failure = RegularFileRead::Failure;

// Reads on another thread with a time limit. A reader stuck opening a FIFO is released by
// opening the FIFO's other end, so a failing test still ends.
RegularFileRead readWithin(const RegularFileReader& reader, const std::filesystem::path& file) {
    // std::launch::async forces a thread of its own. A deferred task would run in get(), on this
    // thread, where no time limit could apply. The references stay valid because get() waits for
    // the task before this function returns.
    auto reading = std::async(std::launch::async, [&] { return reader.read(file); });
    if (reading.wait_for(std::chrono::seconds(2)) == std::future_status::timeout) {
        ADD_FAILURE() << "reading " << file << " blocked";
        // With O_NONBLOCK, opening a FIFO for writing fails at once if nobody is reading, so this
        // can't block in turn. Closing the writer then gives the released reader the end of the
        // file.
        const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return reading.get();
}

TEST(RegularFileReader, ReadsRegularFilesWithinTheBoundAndRefusesEverythingElse) {
    TemporaryFolder folder;
    // Exactly at the bound of 10 bytes and still accepted; the file with eleven bytes is the first
    // size refused.
    std::ofstream(folder / "ten") << "0123456789";
    std::ofstream(folder / "eleven") << "0123456789A";
    std::ofstream(folder / "file") << "x";
    std::filesystem::create_directory(folder / "folder");
    // It has no writer, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "ten", folder / "link");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto socketPath = (folder / "socket").string();
    // The struct was zeroed above, so leaving out its last byte keeps the path null-terminated.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket file. Nothing needs to listen on it for the read to be
    // tried.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // The kind follows from where reading stops. A path below a regular file counts as missing,
    // like an absent name. A socket already fails to open, so it is reported as a system failure
    // with the system's text, while the FIFO and the device are recognised as not regular.
    const struct {
        std::filesystem::path file;
        Failure failure;
        const char* text;  // the bytes, or the reason
    } cases[] = {
        {folder / "ten", Failure::none, "0123456789"},
        {folder / "link", Failure::none, "0123456789"},
        {folder / "eleven", Failure::tooLarge, "larger than 10 bytes"},
        {folder / "missing", Failure::missing, "No such file or directory"},
        {folder / "file" / "below", Failure::missing, "Not a directory"},
        {folder / "folder", Failure::notRegular, "Is a directory"},
        {folder / "fifo", Failure::notRegular, "not a regular file"},
        {folder / "socket", Failure::system, "No such device or address"},
        {"/dev/null", Failure::notRegular, "not a regular file"},
    };
    const RegularFileReader reader(10);
    for (const auto& c : cases) {
        const auto read = readWithin(reader, c.file);
        EXPECT_EQ(read.failure, c.failure) << c.file;
        EXPECT_EQ(read.failure == Failure::none ? read.bytes.value_or("<none>") : read.reason,
                  c.text)
            << c.file;
    }
    ::close(listener);
}

TEST(RegularFileReader, AFileThatGrowsWhileReadIsStillBounded) {
    // /proc files report size 0 and hold more: the bound holds for what is read, not for what
    // the size said.
    const auto small = RegularFileReader(8).read("/proc/self/status");
    EXPECT_EQ(small.failure, Failure::tooLarge);
    EXPECT_EQ(small.reason, "larger than 8 bytes");
    const auto whole = RegularFileReader(1 << 20).read("/proc/self/status");
    // Must stop here when there are no bytes, since the next line dereferences them.
    ASSERT_TRUE(whole.bytes);
    EXPECT_NE(whole.bytes->find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace tovo::test
