#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/control/ScheduleChange.h"
#include "core/time/Date.h"

namespace tovo {

// Why a control text did not decode. The server answers every such request with
// "unreadable request"; the description is for logs and tests.
struct ControlDecodingError {
    std::string description;
    bool operator==(const ControlDecodingError&) const = default;
};

// One request over the control socket.
struct ControlRequest {
    struct Status {
        bool operator==(const Status&) const = default;
    };
    struct TurnOn {
        // When the switch turns itself off again; absent for a switch that stays on.
        std::optional<Date> until;
        bool operator==(const TurnOn&) const = default;
    };
    struct TurnOff {
        bool operator==(const TurnOff&) const = default;
    };
    struct Hold {
        std::string id;
        std::string agent;
        int32_t pid = 0;
        bool operator==(const Hold&) const = default;
    };
    struct Release {
        std::string id;
        bool operator==(const Release&) const = default;
    };
    struct SetSchedule {
        ScheduleChange change;
        bool operator==(const SetSchedule&) const = default;
    };

    std::variant<Status, TurnOn, TurnOff, Hold, Release, SetSchedule> value;

    static ControlRequest status() { return {Status{}}; }
    static ControlRequest turnOn(std::optional<Date> until = std::nullopt) {
        return {TurnOn{until}};
    }
    static ControlRequest turnOff() { return {TurnOff{}}; }
    static ControlRequest hold(std::string id, std::string agent, int32_t pid) {
        return {Hold{std::move(id), std::move(agent), pid}};
    }
    static ControlRequest release(std::string id) { return {Release{std::move(id)}}; }
    static ControlRequest setSchedule(ScheduleChange change) {
        return {SetSchedule{std::move(change)}};
    }

    bool operator==(const ControlRequest&) const = default;

    // Whether a client should start the application to deliver this request: only requests
    // that can turn something on are worth a launch.
    bool launchesApp() const;

    // The compact JSON text with sorted keys, without a line end.
    std::string encoded() const;
    static std::variant<ControlRequest, ControlDecodingError> decode(std::string_view text);
};

}  // namespace tovo
