#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <utility>

#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"
#include "core/platform/FileDescriptor.h"
#include "core/platform/MainLoop.h"
#include "core/platform/Registration.h"

namespace tovo {

// Serves the control socket for processes of the same user, on the main loop and without ever
// waiting there: every connection is read and answered as its bytes allow, and is cut unanswered
// when its request and reply have not gone through within a second of its accept, so a stalled
// client costs the others nothing. Call every member on the loop's thread.
class ControlServer {
public:
    struct StartError : std::runtime_error {
        enum class Kind { failed, inUse };
        StartError(Kind kind, std::string text);
        Kind kind;
        std::string text;  // for failed
        friend bool operator==(const StartError& a, const StartError& b) {
            return a.kind == b.kind && a.text == b.text;
        }
        std::string description() const { return what(); }
    };
    using Handler = std::function<ControlResponse(const ControlRequest&)>;

    // The handler runs on loop, which must outlive the server.
    ControlServer(std::string path, MainLoop& loop, Handler handler);
    ~ControlServer();  // stops
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const std::string& path() const { return path_; }

    // Binds path, with mode 0600, and serves it. Throws StartError.
    void start();
    // Serves a socket that already listens, handed over by the service manager; its file is
    // the manager's, so stop() leaves it in place. Throws StartError: inUse while serving,
    // failed when listening is not a listening Unix stream socket.
    void adopt(FileDescriptor listening);
    // After the socket file was removed or replaced (its folder too): binds the path again,
    // making the folder where it went, so that clients find this server. False when the file
    // is still the one served, or the server is stopped. Throws StartError.
    bool restore();
    // Stops serving, drops every open connection unanswered and removes the socket file that
    // start() made, unless another replaced it meanwhile; harmless when stopped.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection;
    enum class Progress { waiting, done, failed };

    FileDescriptor bindPath();
    bool servesItsFile() const;
    void serve(FileDescriptor listening, bool ownsFile);
    void watchListening();
    bool acceptOne();
    void pauseAccepting();
    void progress(std::uint64_t id);
    void close(std::uint64_t id);
    bool watch(std::uint64_t id, Connection& connection, bool writing);
    std::optional<std::string> replyTo(const std::optional<std::string>& message);
    void armDeadline();
    void cutExpired();

    std::string path_;
    MainLoop& loop_;
    Handler handler_;
    uid_t user_;  // the only user whose processes are answered

    FileDescriptor listening_;
    bool ownsFile_ = false;
    std::optional<std::pair<dev_t, ino_t>> bound_;  // the socket file served, as it was bound
    Registration listeningWatch_;
    Registration acceptPause_;
    // In order of accept, and so of deadline.
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::uint64_t nextConnection_ = 0;
    Registration deadlineTimer_;  // armed for the oldest connection's deadline
};

}  // namespace tovo
