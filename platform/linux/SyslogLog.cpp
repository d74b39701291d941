#include "platform/linux/SyslogLog.h"

#include <syslog.h>

namespace tovo {

SyslogLog::SyslogLog() {
    ::openlog("tovo", LOG_PID, LOG_USER);
}

SyslogLog::~SyslogLog() {
    ::closelog();
}

void SyslogLog::write(std::string_view line) {
    // Every line is a failure the application survived; the log has no other kind.
    ::syslog(LOG_WARNING, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace tovo
