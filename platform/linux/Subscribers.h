#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/platform/Registration.h"

namespace tovo {

// The callbacks that subscribed to one kind of event. The adapter that owns it outlives the
// registrations it hands out.
template <typename Callback> class Subscribers {
public:
    Registration add(Callback callback) {
        const std::uint64_t id = nextId_++;
        callbacks_.emplace(id, std::move(callback));
        return Registration([this, id] { callbacks_.erase(id); });
    }

    bool empty() const { return callbacks_.empty(); }

    // Calls call(callback) for each subscriber; one that unsubscribes meanwhile is skipped.
    template <typename Call> void forEach(Call&& call) {
        std::vector<std::uint64_t> ids;
        for (const auto& [id, callback] : callbacks_)
            ids.push_back(id);
        for (const std::uint64_t id : ids) {
            const auto it = callbacks_.find(id);
            if (it != callbacks_.end()) call(it->second);
        }
    }

private:
    std::map<std::uint64_t, Callback> callbacks_;
    std::uint64_t nextId_ = 0;
};

}  // namespace tovo
