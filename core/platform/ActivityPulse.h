#pragma once

namespace tovo {

// Synthetic user activity that keeps the session's display and idle timers from expiring.
class ActivityPulse {
public:
    virtual ~ActivityPulse() = default;

    // Posts one press and release of a modifier key; silently does nothing without a channel.
    virtual void post() = 0;
    // Whether posting reaches the desktop now: a session without a channel (no X display, no
    // desktop that simulates activity) gets nothing from post().
    virtual bool hasChannel() = 0;
};

}  // namespace tovo
