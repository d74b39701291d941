#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/holds/AgentHold.h"

namespace tovo {

// What the hold table asks its owner to do, in list order.
struct HoldEffect {
    enum class Kind {
        watch,    // watch process `pid` for hold `id`; report its exit with `token`
        unwatch,  // stop and forget the watch kept for hold `id`, if any
    };

    Kind kind = Kind::unwatch;
    std::string id;
    std::int32_t pid = 0;    // `watch` only
    std::int64_t token = 0;  // `watch` only

    static HoldEffect watch(std::string id, std::int32_t pid, std::int64_t token) {
        return {Kind::watch, std::move(id), pid, token};
    }
    static HoldEffect unwatch(std::string id) { return {Kind::unwatch, std::move(id), 0, 0}; }

    bool operator==(const HoldEffect&) const = default;
};

// The pure bookkeeping of the agents' holds: holds by id, a watch token for each,
// and for every change the effects that the owner carries out. It never touches processes or
// the clock.
class HoldTable {
public:
    // Every reply carries all holds, and a client reads at most 64 KiB. The longest id and
    // agent, made of characters the encoder writes as six bytes each (\u001f), take about
    // 1,050 bytes per hold; 50 of them and the rest of a status stay under 55 KB.
    static constexpr std::size_t mostHolds = 50;
    static constexpr std::size_t longestID = 128;    // bytes
    static constexpr std::size_t longestAgent = 32;  // bytes

    HoldTable() = default;

    [[nodiscard]] const std::map<std::string, AgentHold>& holds() const { return holds_; }
    [[nodiscard]] const std::map<std::string, std::int64_t>& tokens() const { return tokens_; }
    [[nodiscard]] std::int64_t nextToken() const { return nextToken_; }

    // All holds, oldest first; equal times by id (byte order of the UTF-8 text).
    [[nodiscard]] std::vector<AgentHold> ordered() const;

    // A new id: stored, with a fresh token, and one `watch`. An id already held: nothing; the
    // first hold stands with its agent, process and time.
    std::vector<HoldEffect> hold(AgentHold hold);

    // A held id: removed, and one `unwatch`. Any other id: nothing.
    std::vector<HoldEffect> release(const std::string& id);

    // The watched process of hold `id` ended. With the current token the hold ends (one
    // `unwatch`); a stale token (released, or released and taken again since) changes nothing.
    std::vector<HoldEffect> processExited(const std::string& id, std::int64_t token);

    bool operator==(const HoldTable&) const = default;

private:
    std::map<std::string, AgentHold> holds_;
    std::map<std::string, std::int64_t> tokens_;  // same keys as holds_
    std::int64_t nextToken_ = 0;                  // the last token handed out
};

}  // namespace tovo
