// The entry of the application module, which the executable loads only in the application
// role: the hook and MCP roles, started on every agent prompt, never map D-Bus or X11.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/HeadlessApplication.h"
#include "app/TrayApplication.h"
#include "platform/linux/SyslogLog.h"
#include "platform/linux/TrayHostProbe.h"

namespace {

bool asksForHeadless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) return true;
    }
    return false;
}

void logOnce(const std::string& why) {
    const std::string line = "tovo: " + why + "; running headless";
    tovo::SyslogLog().write(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tovo_run_application(int argc, char** argv) {
    const char* executable = argc > 0 ? argv[0] : "tovo";
    if (asksForHeadless(argc, argv)) return tovo::runHeadlessApplication(executable);
    // Decided before Qt is loaded, so that a run without a window never maps it.
    const auto tray = tovo::TrayHostProbe::probe(tovo::processEnvironment());
    switch (tray.host) {
    case tovo::TrayHostProbe::Host::statusNotifier:
        return tovo::runTrayApplication(executable, argc, argv, tovo::TrayStart::statusNotifier,
                                        {});
    case tovo::TrayHostProbe::Host::xembed:
        return tovo::runTrayApplication(executable, argc, argv, tovo::TrayStart::xembed, {});
    case tovo::TrayHostProbe::Host::waiting:
        // A panel that starts after Tovo, as at login, or restarts, shows the cup then.
        return tovo::runTrayApplication(executable, argc, argv, tovo::TrayStart::waiting,
                                        "tovo: " + tray.reason +
                                            "; the cup appears when one starts");
    case tovo::TrayHostProbe::Host::none:
        break;
    }
    logOnce(tray.reason);
    return tovo::runHeadlessApplication(executable);
}
