#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/control/ControlError.h"
#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"
#include "core/control/ControlStatus.h"
#include "core/control/ScheduleChange.h"

namespace tovo {

// What answers control requests: the model.
class ControlTarget {
public:
    virtual ~ControlTarget() = default;

    virtual ControlStatus controlStatus() const = 0;
    virtual void turnOn() = 0;
    // Turns the switch on until the end, when it turns itself off again; refuses an end that
    // has passed or lies too far ahead.
    virtual std::optional<ControlError> turnOnUntil(Date end) = 0;
    virtual void turnOff() = 0;
    virtual std::optional<ControlError> changeSchedule(const ScheduleChange& change) = 0;
    virtual std::optional<ControlError> takeHold(std::string id, std::string agent,
                                                 int32_t pid) = 0;
    virtual void releaseHold(const std::string& id) = 0;

    // Carries out the request and reports the status read after it, so a successful reply
    // already shows the request's effect.
    ControlResponse respond(const ControlRequest& request);
};

}  // namespace tovo
