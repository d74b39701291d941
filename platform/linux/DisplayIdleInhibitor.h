#pragma once

#include "core/platform/Registration.h"

namespace tovo {

// Keeps the desktop from blanking or locking the screen for idleness. Resetting the
// registration lets it go.
class DisplayIdleInhibitor {
public:
    virtual ~DisplayIdleInhibitor() = default;
    virtual Registration inhibit() = 0;
};

}  // namespace tovo
