#pragma once

#include <string>
#include <utility>

namespace tovo {

// What a hook payload asks for: take the hold `id`, give it back, or nothing.
struct HookIntent {
    enum class Kind { hold, release, ignore };

    Kind kind = Kind::ignore;
    std::string id;  // empty for `ignore`

    static HookIntent hold(std::string id) { return {Kind::hold, std::move(id)}; }
    static HookIntent release(std::string id) { return {Kind::release, std::move(id)}; }
    static HookIntent ignore() { return {}; }

    bool operator==(const HookIntent&) const = default;
};

}  // namespace tovo
