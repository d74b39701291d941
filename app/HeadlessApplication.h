#pragma once

namespace tovo {

// The application role without a status item: the model, the control socket and every
// platform service, until SIGTERM, SIGINT or SIGHUP. Returns the process's exit status.
int runHeadlessApplication(const char* executable);

}  // namespace tovo
