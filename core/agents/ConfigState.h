#pragma once

#include <string>

namespace tovo {

// One agent configuration file as Tovo sees it.
class ConfigState {
public:
    enum class Kind {
        blocked,  // cannot be edited safely; `reason` says why
        absent,   // missing, or holds none of Tovo's entries
        current,  // holds Tovo's entries exactly as they would be written now
        stale,    // holds some of Tovo's entries, but not as they would be written now
    };

    static ConfigState blocked(std::string reason) { return {Kind::blocked, std::move(reason)}; }
    static ConfigState absent() { return {Kind::absent, {}}; }
    static ConfigState current() { return {Kind::current, {}}; }
    static ConfigState stale() { return {Kind::stale, {}}; }

    Kind kind() const { return kind_; }
    bool isBlocked() const { return kind_ == Kind::blocked; }
    // Empty unless blocked.
    const std::string& reason() const { return reason_; }

    // The same state with a blocked reason prefixed by the file it is about.
    ConfigState about(const std::string& displayPath) const {
        return isBlocked() ? blocked(displayPath + ": " + reason_) : *this;
    }

    bool operator==(const ConfigState&) const = default;

private:
    ConfigState(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    std::string reason_;
};

}  // namespace tovo
