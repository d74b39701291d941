#include "core/commands/MCPRunner.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
#include <unistd.h>

#include "core/commands/LaunchingClient.h"
#include "core/text/UTF8.h"

namespace tovo {

namespace {

// Lines of a descriptor, read in large chunks; the last line counts without its line end.
class LineReader {
public:
    explicit LineReader(int descriptor) : descriptor_(descriptor) {}

    std::optional<std::string> next() {
        while (true) {
            const size_t end = buffer_.find('\n', start_);
            if (end != std::string::npos) {
                size_t length = end - start_;
                if (length > 0 && buffer_[end - 1] == '\r') --length;
                std::string line = buffer_.substr(start_, length);
                start_ = end + 1;
                return line;
            }
            if (ended_) {
                if (start_ == buffer_.size()) return std::nullopt;
                std::string line = buffer_.substr(start_);
                start_ = buffer_.size();
                return line;
            }
            readMore();
        }
    }

private:
    void readMore() {
        buffer_.erase(0, start_);
        start_ = 0;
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
    std::string buffer_;
    size_t start_ = 0;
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
    LineReader lines(input);
    while (const auto line = lines.next()) {
        if (line->empty()) continue;
        if (const auto reply = session.handle(repairedUTF8(*line))) writeLine(output, *reply);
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
