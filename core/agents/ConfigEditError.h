#pragma once

#include <exception>
#include <string>

namespace tovo {

// Why an agent's configuration could not be edited; `reason` is the text shown to the user.
struct ConfigEditError : std::exception {
    explicit ConfigEditError(std::string text) : reason(std::move(text)) {}

    const char* what() const noexcept override { return reason.c_str(); }

    bool operator==(const ConfigEditError& other) const { return reason == other.reason; }

    std::string reason;
};

}  // namespace tovo
