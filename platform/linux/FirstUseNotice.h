#pragma once

#include <string>
#include <utility>

#include "core/platform/SystemLog.h"

namespace tovo {

// Writes its line to the system log the first time it is called, and never again.
class FirstUseNotice {
public:
    FirstUseNotice(SystemLog& log, std::string line) : log_(log), line_(std::move(line)) {}

    void operator()() {
        if (std::exchange(written_, true)) return;
        log_.write(line_);
    }

private:
    SystemLog& log_;
    std::string line_;
    bool written_ = false;
};

}  // namespace tovo
