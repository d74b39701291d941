#pragma once

#include <cstdint>
#include <string>

namespace tovo {

// The error of every control operation. Only `message` travels over the socket; a client sees
// every error the application reports as `invalid`.
class ControlError {
public:
    enum class Kind { invalid, transport, notRunning, notAnswering };

    static ControlError invalid(std::string text) { return {Kind::invalid, std::move(text)}; }
    static ControlError transport(std::string text) { return {Kind::transport, std::move(text)}; }
    static ControlError notRunning() { return {Kind::notRunning, {}}; }
    // A Tovo holds the instance lock, so starting another would be wrong, yet its socket gives
    // no answer.
    static ControlError notAnswering(int32_t pid) {
        return {Kind::notAnswering,
                "Tovo is running as process " + std::to_string(pid) + " but does not answer"};
    }

    Kind kind() const { return kind_; }
    std::string message() const {
        return kind_ == Kind::notRunning ? "Tovo is not running" : text_;
    }

    bool operator==(const ControlError&) const = default;

private:
    ControlError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

}  // namespace tovo
