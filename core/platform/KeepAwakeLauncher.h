#pragma once

#include <cstdint>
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

    virtual ~KeepAwakeLauncher() = default;
    // Starts a child that keeps the machine awake until terminated or until applicationPid
    // ends.
    virtual Result launch(int32_t applicationPid) = 0;
};

}  // namespace tovo
