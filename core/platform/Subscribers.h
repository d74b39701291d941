#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/platform/Registration.h"

namespace tovo {

// The callbacks that subscribed to one kind of event. A registration may outlive the list, and
// a callback may cancel itself or another while the list calls them.
template <typename Callback> class Subscribers {
public:
    Registration add(Callback callback) {
        const std::uint64_t id = state_->nextId++;
        state_->callbacks.emplace(id, std::move(callback));
        return Registration([weak = std::weak_ptr<State>(state_), id] {
            if (const auto state = weak.lock()) state->callbacks.erase(id);
        });
    }

    bool empty() const { return state_->callbacks.empty(); }
    std::size_t size() const { return state_->callbacks.size(); }

    // Calls call(callback) for each subscriber; one that unsubscribes meanwhile is skipped. The
    // callback is a copy, so it lives on while it cancels its own registration.
    template <typename Call> void forEach(Call&& call) const {
        std::vector<std::uint64_t> ids;
        ids.reserve(state_->callbacks.size());
        for (const auto& [id, callback] : state_->callbacks)
            ids.push_back(id);
        for (const std::uint64_t id : ids) {
            const auto it = state_->callbacks.find(id);
            if (it == state_->callbacks.end()) continue;
            const Callback callback = it->second;
            call(callback);
        }
    }

private:
    struct State {
        std::map<std::uint64_t, Callback> callbacks;
        std::uint64_t nextId = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tovo
