#pragma once

#include <string>
#include <variant>

#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"
#include "core/time/Date.h"

namespace tovo {

// One request and its reply over the control socket, blocking the calling thread.
struct ControlClient {
    std::string path;

    // Whether something accepts connections on path; sends nothing.
    bool isServing() const;
    using Reply = std::variant<ControlResponse, ControlError>;

    // The application's response, or notRunning when nothing listens and transport for a
    // failed exchange; notAnswering instead of either when a Tovo holds the instance lock
    // beside path but this exchange failed. An error the application reports arrives inside
    // the response.
    Reply send(const ControlRequest& request, Seconds timeout) const;

private:
    ControlError unanswered(ControlError error) const;
};

}  // namespace tovo
