#pragma once

namespace tovo {

// Synthetic user activity that keeps the session's display and idle timers from expiring.
class ActivityPulse {
public:
    virtual ~ActivityPulse() = default;

    // Posts one press and release of a modifier key; silently does nothing without a channel.
    virtual void post() = 0;
    // Whether posting reaches the system now. With prompt, the platform may first ask the
    // user for permission (once per process; platforms without such a prompt ignore it).
    virtual bool isTrusted(bool prompt) = 0;
};

}  // namespace tovo
