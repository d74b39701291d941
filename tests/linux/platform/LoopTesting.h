#pragma once

#include <gtest/gtest.h>

#include "platform/linux/EpollMainLoop.h"

namespace tovo {

// Every thread of the test program inherits the blocked termination signals, so a signal
// sent to the process waits for the loop instead of ending the program.
inline const bool terminationSignalsBlocked = (EpollMainLoop::blockTerminationSignals(), true);

// Runs the loop until it is told to stop, failing the test if that takes longer than limit.
inline int runBounded(EpollMainLoop& loop, Seconds limit = Seconds{5.0}) {
    bool timedOut = false;
    const Registration guard = loop.repeating(limit, Seconds{0}, [&] {
        timedOut = true;
        loop.quit();
    });
    const int signal = loop.run();
    EXPECT_FALSE(timedOut) << "the loop ran into its time limit";
    return signal;
}

}  // namespace tovo
