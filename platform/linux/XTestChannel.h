#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/platform/Environment.h"

struct _XDisplay;

namespace tovo {

// A connection to the X server that presses and releases the left Shift key through the XTest
// extension. libX11 and libXtst are loaded when a channel opens, so a machine without them
// still runs Tovo, and only the application role ever loads them.
class XTestChannel {
public:
    using OpenResult = std::variant<std::unique_ptr<XTestChannel>, std::string>;

    // Opens the display named by DISPLAY in a real X11 session; otherwise says why not.
    static OpenResult open(const Environment& environment);
    // Under Wayland, XTest reaches only Xwayland's clients, so it does not count as activity.
    static bool isX11Session(const Environment& environment);

    ~XTestChannel();
    XTestChannel(const XTestChannel&) = delete;
    XTestChannel& operator=(const XTestChannel&) = delete;

    // Presses and releases Shift_L; false once the connection to the server is lost.
    bool pressShift();
    bool isConnected() const { return connected_; }

    struct Library;

private:
    XTestChannel(std::unique_ptr<Library> library, void* display, unsigned shiftKeycode);
    static void connectionLost(_XDisplay* display, void* channel);

    std::unique_ptr<Library> library_;
    void* display_;
    unsigned shiftKeycode_;
    bool connected_ = true;
};

}  // namespace tovo
