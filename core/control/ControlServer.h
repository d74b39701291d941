#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"
#include "core/platform/FileDescriptor.h"

namespace tovo {

// Serves the control socket for processes of the same user, one connection at a time on
// its own "tovo.control" thread; each request is answered on the handler's thread.
class ControlServer {
public:
    struct StartError {
        enum class Kind { failed, inUse };
        Kind kind;
        std::string text;  // for failed
        bool operator==(const StartError&) const = default;
        std::string description() const;
    };
    using Handler = std::function<ControlResponse(const ControlRequest&)>;
    // Runs a job on the handler's thread (the main loop) and returns once it has run.
    using HandlerQueue = std::function<void(const std::function<void()>& job)>;

    ControlServer(std::string path, HandlerQueue handlerQueue, Handler handler);
    ~ControlServer();  // stops
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Throws StartError.
    void start();
    // Socket activation: serves a socket that the service manager already bound and listens
    // on. Its file is the manager's, so stop() leaves it in place. Throws StartError.
    void adopt(FileDescriptor listening);
    // Stops serving and removes the socket file; harmless when stopped. Call it on the
    // handler's thread (or while that thread still runs jobs): a request that is waiting for
    // the handler then never reaches it.
    void stop();

private:
    struct Serving;

    void serveOn(std::shared_ptr<Serving> serving);

    std::string path_;
    HandlerQueue handlerQueue_;
    Handler handler_;
    // Shared with the "tovo.control" thread, which outlives stop() when stop() finds it
    // waiting on the handler queue.
    std::shared_ptr<Serving> serving_;
    std::thread thread_;
    bool ownsSocketFile_ = true;
};

}  // namespace tovo
