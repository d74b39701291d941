#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/platform/ActivityPulse.h"
#include "core/platform/KeepAwakeLauncher.h"
#include "core/platform/LoginItemService.h"
#include "core/platform/PowerSources.h"
#include "core/platform/ProcessWatcher.h"
#include "core/platform/Subscribers.h"
#include "core/platform/SystemEvents.h"
#include "core/platform/SystemLog.h"
#include "support/VirtualLoop.h"

namespace tovo::test {

// Records every launch; each launch can be told to fail, and a launched child to end.
class FakeKeepAwakeLauncher final : public KeepAwakeLauncher {
public:
    struct Launch {
        int32_t applicationPid;
        bool terminated = false;
        bool exited = false;
        Ended ended;  // dropped by terminate() and with the handle, as the real one does
    };

    Result launch(int32_t applicationPid, Ended ended) override;
    // The child of launch index ends by itself with reason; whoever still listens hears it.
    void end(std::size_t index, const std::string& reason);

    // The description of the next launches' failure, until cleared with nothing.
    void failWith(std::optional<std::string> description) { failure_ = std::move(description); }
    const std::deque<Launch>& launches() const { return launches_; }
    int attempts() const { return attempts_; }
    // Launched and neither terminated nor ended.
    int running() const;

private:
    std::deque<Launch> launches_;  // a deque keeps the entries where the processes point
    std::optional<std::string> failure_;
    int attempts_ = 0;
};

// Processes are dead unless a test marks them alive. An exit delivers each watch on the loop.
class FakeProcessWatcher final : public ProcessWatcher {
public:
    explicit FakeProcessWatcher(VirtualLoop& loop) : loop_(loop) {}

    bool isAlive(int32_t pid) override { return alive_.count(pid) != 0; }
    std::optional<Registration> watchExit(int32_t pid, std::function<void()> onExit) override;

    void setAlive(int32_t pid) { alive_.insert(pid); }
    // The process ends: its watches are delivered on the loop, which is then drained.
    void exit(int32_t pid);
    // The process ends the moment a watch for it is installed, after it passed the liveness
    // check: the watch then reports nothing, as a late watch on a real system may.
    void exitWhenWatched(int32_t pid) { exitWhenWatched_.insert(pid); }
    // Watches fail from now on, as when the system has no descriptors left.
    void refuseWatches(bool refuse) { refuseWatches_ = refuse; }
    // Watches not yet cancelled or delivered.
    int watchCount(int32_t pid) const;
    int watchCount() const;

private:
    struct Watch {
        int32_t pid;
        std::shared_ptr<std::function<void()>> onExit;
    };
    VirtualLoop& loop_;
    bool refuseWatches_ = false;
    std::set<int32_t> alive_;
    std::set<int32_t> exitWhenWatched_;
    std::shared_ptr<std::map<std::uint64_t, Watch>> watches_ =
        std::make_shared<std::map<std::uint64_t, Watch>>();
    std::uint64_t nextId_ = 0;
};

class FakeActivityPulse final : public ActivityPulse {
public:
    void post() override { ++posts_; }
    bool hasChannel() override { return hasChannel_; }

    void setHasChannel(bool hasChannel) { hasChannel_ = hasChannel; }
    int posts() const { return posts_; }

private:
    bool hasChannel_ = true;
    int posts_ = 0;
};

class FakePowerSources final : public PowerSources {
public:
    explicit FakePowerSources(VirtualLoop& loop) : loop_(loop) {}

    std::vector<PowerSourceDescription> sources() override { return sources_; }
    Registration subscribe(std::function<void()> changed) override {
        return subscribers_.add(std::move(changed));
    }
    void setInterested(bool interested) override { interested_ = interested; }

    // Replaces the sources and tells the subscribers on the loop, which is then drained.
    void change(std::vector<PowerSourceDescription> sources);
    void setSources(std::vector<PowerSourceDescription> sources) { sources_ = std::move(sources); }
    bool interested() const { return interested_; }
    std::size_t subscriberCount() const { return subscribers_.size(); }

    static PowerSourceDescription battery(double percent) {
        return {percent, 100.0, "Battery Power"};
    }
    static PowerSourceDescription mains(double percent) { return {percent, 100.0, "AC Power"}; }

private:
    VirtualLoop& loop_;
    std::vector<PowerSourceDescription> sources_;
    Subscribers<std::function<void()>> subscribers_;
    bool interested_ = false;
};

class FakeLoginItemService final : public LoginItemService {
public:
    Status status() override { return status_; }
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    void setStatus(Status status) { status_ = status; }
    // What a successful registration leaves behind (enabled, or requiresApproval).
    void setStatusAfterRegistering(Status status) { statusAfterRegistering_ = status; }
    void failRegistering(std::optional<std::string> description) {
        registerFailure_ = std::move(description);
    }
    void failUnregistering(std::optional<std::string> description) {
        unregisterFailure_ = std::move(description);
    }

private:
    Status status_ = Status::notRegistered;
    Status statusAfterRegistering_ = Status::enabled;
    std::optional<std::string> registerFailure_;
    std::optional<std::string> unregisterFailure_;
};

class FakeSystemEvents final : public SystemEvents {
public:
    Registration subscribe(Handlers handlers) override {
        return subscribers_.add(std::move(handlers));
    }

    void willSleep() const {
        subscribers_.forEach([](const Handlers& h) { h.willSleep(); });
    }
    void didWake() const {
        subscribers_.forEach([](const Handlers& h) { h.didWake(); });
    }
    void clockChanged() const {
        subscribers_.forEach([](const Handlers& h) { h.clockChanged(); });
    }
    std::size_t subscriberCount() const { return subscribers_.size(); }

private:
    Subscribers<Handlers> subscribers_;
};

class FakeSystemLog final : public SystemLog {
public:
    void write(std::string_view line) override { lines_.emplace_back(line); }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace tovo::test
