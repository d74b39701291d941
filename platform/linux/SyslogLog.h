#pragma once

#include "core/platform/SystemLog.h"

namespace tovo {

// The system log through syslog(3), which reaches the journal where there is one.
class SyslogLog final : public SystemLog {
public:
    SyslogLog();
    ~SyslogLog() override;
    SyslogLog(const SyslogLog&) = delete;
    SyslogLog& operator=(const SyslogLog&) = delete;

    void write(std::string_view line) override;
};

}  // namespace tovo
