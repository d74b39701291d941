// The entry of the application module, which the executable loads only in the application
// role: the hook and MCP roles, started on every agent prompt, never map D-Bus or X11.
#include "app/HeadlessApplication.h"

extern "C" __attribute__((visibility("default"))) int tovo_run_application(int argc, char** argv) {
    return tovo::runHeadlessApplication(argc > 0 ? argv[0] : "tovo");
}
