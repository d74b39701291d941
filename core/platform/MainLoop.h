#pragma once

#include <functional>

#include "core/platform/FileDescriptor.h"
#include "core/platform/Registration.h"
#include "core/time/Date.h"

namespace tovo {

class Calendar;

// The application's main loop and clock. Everything that touches the model runs here, one
// piece of work at a time, so the model needs no locks.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    virtual Date now() const = 0;
    // The user's calendar and time zone as they are now; a clock or zone change shows here.
    virtual Calendar calendar() const = 0;

    // Runs work later on the loop, in submission order.
    virtual void post(std::function<void()> work) = 0;
    // Fires every interval; the loop may fire up to tolerance late to coalesce wakeups.
    virtual Registration repeating(Seconds interval, Seconds tolerance,
                                   std::function<void()> action) = 0;
    // Fires once at or after a wall-clock date (so a clock change moves it), at most
    // tolerance late.
    virtual Registration at(Date date, Seconds tolerance, std::function<void()> action) = 0;

    // Calls back while a file descriptor is readable (a pidfd, a bus connection, a socket) or
    // writable. Level-triggered: the action runs on every pass of the loop while fd stays
    // ready, so it reads, writes or cancels. One watch per descriptor at a time. Gives an empty
    // registration when fd cannot be watched. Cancel before closing fd.
    virtual Registration watchReadable(int fd, std::function<void()> onReadable) = 0;
    virtual Registration watchWritable(int fd, std::function<void()> onWritable) = 0;
    // Cancels watch, the watch on fd, and closes fd, which nothing else may hold (no duplicate,
    // no child): a loop whose kernel drops a descriptor's watch on its last close may then skip
    // the cancel call.
    virtual void closeWatched(Registration& watch, FileDescriptor& fd) {
        watch.reset();
        fd.reset();
    }
};

}  // namespace tovo
