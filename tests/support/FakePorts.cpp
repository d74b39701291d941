/*
 * Implements the fakes' moves that need more than a stored value: child processes that end,
 * process exits, power changes and login-item registration. Process exits and power changes are
 * posted to the virtual loop and drained before the call returns, so a test sees their effects at
 * once. The end of a keep-awake child is reported directly instead.
 */
#include "support/FakePorts.h"

#include <algorithm>
#include <utility>

namespace tovo::test {

namespace {

class FakeKeepAwakeProcess final : public KeepAwakeProcess {
public:
    explicit FakeKeepAwakeProcess(FakeKeepAwakeLauncher::Launch& launch) : launch_(launch) {}
    // Only the callback is dropped. A handle destroyed without terminate() leaves its launch
    // counted by running().
    ~FakeKeepAwakeProcess() override { launch_.ended = nullptr; }
    FakeKeepAwakeProcess(const FakeKeepAwakeProcess&) = delete;
    FakeKeepAwakeProcess& operator=(const FakeKeepAwakeProcess&) = delete;
    void terminate() override {
        launch_.terminated = true;
        launch_.ended = nullptr;
    }

private:
    FakeKeepAwakeLauncher::Launch& launch_;
};

}  // namespace

// A refused launch raises attempts_ but leaves no entry in launches_, so after one failure and one
// success attempts() is 2 and the only launch has index 0.
KeepAwakeLauncher::Result FakeKeepAwakeLauncher::launch(int32_t applicationPid, Ended ended) {
    ++attempts_;
    if (failure_) return LaunchFailure{*failure_};
    launches_.push_back({applicationPid, false, false, std::move(ended)});
    return std::make_unique<FakeKeepAwakeProcess>(launches_.back());
}

void FakeKeepAwakeLauncher::end(std::size_t index, const std::string& reason) {
    Launch& launch = launches_.at(index);
    if (launch.exited || launch.terminated) return;
    launch.exited = true;
    // The callback is moved out before it runs, because it may destroy the handle, whose
    // destructor clears launch.ended. A second end() for the same launch does nothing.
    if (auto ended = std::exchange(launch.ended, nullptr)) ended(reason);
}

int FakeKeepAwakeLauncher::running() const {
    return static_cast<int>(std::count_if(launches_.begin(), launches_.end(), [](const Launch& l) {
        return !l.terminated && !l.exited;
    }));
}

std::optional<Registration> FakeProcessWatcher::watchExit(int32_t pid,
                                                          std::function<void()> onExit) {
    if (refuseWatches_) return std::nullopt;
    const auto id = nextId_++;
    // The mark is used up by this one watch. The caller still gets a registration, but no entry is
    // stored, so cancelling it erases nothing.
    if (exitWhenWatched_.erase(pid) != 0) {
        alive_.erase(pid);
    } else {
        (*watches_)[id] = {pid, std::make_shared<std::function<void()>>(std::move(onExit))};
    }
    return Registration([weak = std::weak_ptr(watches_), id] {
        if (auto watches = weak.lock()) watches->erase(id);
    });
}

void FakeProcessWatcher::exit(int32_t pid) {
    alive_.erase(pid);
    for (const auto& [id, watch] : *watches_) {
        if (watch.pid != pid) continue;
        // Delivered once, and only if the watch is still wanted when its turn comes.
        loop_.post([weak = std::weak_ptr(watches_), id = id] {
            auto watches = weak.lock();
            if (!watches) return;
            auto it = watches->find(id);
            if (it == watches->end()) return;
            // This copy keeps the function alive once its entry is erased. Erasing first means
            // that a callback which cancels its own registration finds nothing left to remove.
            auto onExit = it->second.onExit;
            watches->erase(it);
            (*onExit)();
        });
    }
    loop_.drain();
}

int FakeProcessWatcher::watchCount(int32_t pid) const {
    return static_cast<int>(std::count_if(watches_->begin(), watches_->end(),
                                          [pid](const auto& w) { return w.second.pid == pid; }));
}

int FakeProcessWatcher::watchCount() const {
    return static_cast<int>(watches_->size());
}

void FakePowerSources::change(std::vector<PowerSourceDescription> sources) {
    sources_ = std::move(sources);
    // The new sources are stored before this is posted, so a subscriber that calls sources() reads
    // the new ones.
    loop_.post([this] { subscribers_.forEach([](const auto& changed) { changed(); }); });
    loop_.drain();
}

std::optional<std::string> FakeLoginItemService::registerItem() {
    // A set failure repeats on each call until cleared, and leaves the status as it was.
    if (registerFailure_) return registerFailure_;
    status_ = statusAfterRegistering_;
    return std::nullopt;
}

std::optional<std::string> FakeLoginItemService::unregisterItem() {
    if (unregisterFailure_) return unregisterFailure_;
    status_ = Status::notRegistered;
    return std::nullopt;
}

}  // namespace tovo::test
