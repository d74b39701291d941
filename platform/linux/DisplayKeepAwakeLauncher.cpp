/*
 * Wraps a session of the child launcher so that one object owns it together with a display
 * inhibition. launch() starts the child first and adds the inhibition only when that gave a
 * process.
 */
#include "platform/linux/DisplayKeepAwakeLauncher.h"

#include <utility>

namespace tovo {
namespace {

class DisplayKeepAwakeProcess final : public KeepAwakeProcess {
public:
    DisplayKeepAwakeProcess(std::unique_ptr<KeepAwakeProcess> child, Registration inhibition)
        : child_(std::move(child)), inhibition_(std::move(inhibition)) {}

    void terminate() override {
        inhibition_.reset();
        child_->terminate();
    }

private:
    std::unique_ptr<KeepAwakeProcess> child_;
    // Declared after child_, so dropping the session releases the display before it destroys the
    // child, the same order as in terminate().
    Registration inhibition_;
};

}  // namespace

DisplayKeepAwakeLauncher::DisplayKeepAwakeLauncher(KeepAwakeLauncher& child,
                                                   DisplayIdleInhibitor& display)
    : child_(child), display_(display) {}

KeepAwakeLauncher::Result DisplayKeepAwakeLauncher::launch(int32_t applicationPid, Ended ended) {
    Result result = child_.launch(applicationPid, std::move(ended));
    auto* process = std::get_if<std::unique_ptr<KeepAwakeProcess>>(&result);
    // Any other outcome passes through unchanged, and the display is not inhibited for it.
    if (process == nullptr) return result;
    return std::make_unique<DisplayKeepAwakeProcess>(std::move(*process), display_.inhibit());
}

}  // namespace tovo
