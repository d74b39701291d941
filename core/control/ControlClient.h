#pragma once

#include <string>

#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"
#include "core/time/Date.h"

namespace tovo {

// One request and its reply over the control socket, blocking the calling thread.
struct ControlClient {
    std::string path;

    // Whether something accepts connections on path; sends nothing.
    bool isServing() const;
    // Throws ControlError: notRunning when nothing listens, transport for a failed exchange.
    // An error the application reports arrives inside the response.
    ControlResponse send(const ControlRequest& request, Seconds timeout) const;
};

}  // namespace tovo
