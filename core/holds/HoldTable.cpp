/*
 * Changes the two maps together, so an id has a token exactly while it is held, and returns the
 * watch or unwatch that each change calls for.
 */
#include "core/holds/HoldTable.h"

#include <algorithm>

namespace tovo {

std::vector<AgentHold> HoldTable::ordered() const {
    std::vector<AgentHold> list;
    list.reserve(holds_.size());
    for (const auto& entry : holds_) {
        list.push_back(entry.second);
    }
    // The map hands them out by id already, so a stable sort by time keeps equal times by id.
    std::stable_sort(list.begin(), list.end(),
                     [](const AgentHold& a, const AgentHold& b) { return a.since < b.since; });
    return list;
}

std::vector<HoldEffect> HoldTable::hold(AgentHold hold) {
    if (holds_.contains(hold.id)) {
        return {};
    }
    // The counter only goes up and a release does not reset it, so a token is not reused for a
    // later hold.
    ++nextToken_;
    tokens_[hold.id] = nextToken_;
    std::vector<HoldEffect> effects{HoldEffect::watch(hold.id, hold.pid, nextToken_)};
    std::string id = hold.id;
    // Moved last, since the token and the effect above still need the hold's id and pid.
    holds_.emplace(std::move(id), std::move(hold));
    return effects;
}

std::vector<HoldEffect> HoldTable::release(const std::string& id) {
    if (holds_.erase(id) == 0) {
        return {};
    }
    tokens_.erase(id);
    return {HoldEffect::unwatch(id)};
}

std::vector<HoldEffect> HoldTable::processExited(const std::string& id, std::int64_t token) {
    const auto current = tokens_.find(id);
    // If an id held with token 1 is released and taken again with token 2, a late exit report with
    // 1 stops here.
    if (current == tokens_.end() || current->second != token) {
        return {};
    }
    tokens_.erase(current);
    holds_.erase(id);
    return {HoldEffect::unwatch(id)};
}

}  // namespace tovo
