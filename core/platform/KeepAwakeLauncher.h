#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace tovo {

// A running keep-awake child. It ends by itself when the application's process ends.
class KeepAwakeProcess {
public:
    virtual ~KeepAwakeProcess() = default;
    // Asks the child to end; does not wait for it.
    virtual void terminate() = 0;
};

struct LaunchFailure {
    std::string description;
    bool operator==(const LaunchFailure&) const = default;
};

class KeepAwakeLauncher {
public:
    using Result = std::variant<std::unique_ptr<KeepAwakeProcess>, LaunchFailure>;
    // Why the child ended, in a line for people: what it said last, or how it ended.
    using Ended = std::function<void(const std::string& reason)>;

    virtual ~KeepAwakeLauncher() = default;
    // Starts a child that keeps the machine awake until terminated or until applicationPid
    // ends. ended runs once, on the main loop, when the child ends by itself: never after
    // terminate() and never once the handle is gone.
    virtual Result launch(int32_t applicationPid, Ended ended) = 0;
};

}  // namespace tovo
