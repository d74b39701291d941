#pragma once

#include <string_view>

namespace tovo {

// The system log: one line per background failure, no levels.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(std::string_view line) = 0;
};

}  // namespace tovo
