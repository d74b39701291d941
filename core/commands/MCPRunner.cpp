#include "core/commands/MCPRunner.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
#include <unistd.h>
#include <utility>

#include "core/commands/LaunchingClient.h"
#include "core/text/UTF8.h"

namespace tovo {

namespace {

// Lines of a descriptor, read in large chunks; the last line counts without its line end. A
// line longer than the limit is skipped unread, so memory stays bounded whatever comes.
class LineReader {
public:
    struct Line {
        std::string text;
        bool tooLong = false;
    };

    LineReader(int descriptor, std::size_t limit) : descriptor_(descriptor), limit_(limit) {}

    std::optional<Line> next() {
        while (true) {
            // Each byte is searched once, however many reads a long line takes.
            const size_t end = buffer_.find('\n', scanned_);
            if (end != std::string::npos) {
                Line line = take(end);
                start_ = scanned_ = end + 1;
                return line;
            }
            scanned_ = buffer_.size();
            if (!skipping_ && scanned_ - start_ > limit_) skipping_ = true;
            if (skipping_) {
                buffer_.clear();
                start_ = scanned_ = 0;
            }
            if (ended_) {
                if (skipping_) return take(0);
                if (start_ == buffer_.size()) return std::nullopt;
                Line line{buffer_.substr(start_)};
                start_ = scanned_ = buffer_.size();
                return line;
            }
            readMore();
        }
    }

private:
    // The line that ends at the line feed at end.
    Line take(size_t end) {
        if (std::exchange(skipping_, false) || end - start_ > limit_) return {{}, true};
        size_t length = end - start_;
        if (length > 0 && buffer_[end - 1] == '\r') --length;
        return {buffer_.substr(start_, length)};
    }

    void readMore() {
        // Once per line, not per read: the bytes of a line being read stay where they are.
        if (start_ > 0) {
            buffer_.erase(0, start_);
            scanned_ -= start_;
            start_ = 0;
        }
        std::array<char, 65536> chunk{};
        ssize_t count = 0;
        do {
            count = read(descriptor_, chunk.data(), chunk.size());
        } while (count < 0 && errno == EINTR);
        if (count <= 0) {
            ended_ = true;
        } else {
            buffer_.append(chunk.data(), static_cast<size_t>(count));
        }
    }

    int descriptor_;
    size_t limit_;
    std::string buffer_;
    size_t start_ = 0;    // where the next line begins
    size_t scanned_ = 0;  // how far a line feed has been looked for
    bool skipping_ = false;
    bool ended_ = false;
};

// One write for the whole line where the pipe allows, so replies never interleave.
void writeLine(int descriptor, std::string line) {
    line.push_back('\n');
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t count = write(descriptor, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;  // the client is gone; its requests still run to the end
        written += static_cast<size_t>(count);
    }
}

}  // namespace

void serveMCP(MCPSession& session, int input, int output) {
    LineReader lines(input, mcpLineLimit);
    while (const auto line = lines.next()) {
        if (line->tooLong) {
            writeLine(output, MCPSession::tooLongReply(mcpLineLimit));
            continue;
        }
        if (line->text.empty()) continue;
        if (const auto reply = session.handle(repairedUTF8(line->text))) {
            writeLine(output, *reply);
        }
    }
}

void runMCP(const std::string& socketPath) {
    // A client that closes its end early must not turn into a death by signal.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    MCPSession session(getppid(), [&socketPath](const ControlRequest& request) {
        return sendLaunching(request, socketPath, applicationStartWait);
    });
    serveMCP(session, STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace tovo
