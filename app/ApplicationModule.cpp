// The entry of the application module, which the executable loads only in the application
// role: the hook and MCP roles, started on every agent prompt, never map D-Bus or X11.
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "app/HeadlessApplication.h"
#include "platform/linux/LoadableModule.h"
#include "platform/linux/SyslogLog.h"
#include "platform/linux/TrayHostProbe.h"

namespace {

bool asksForHeadless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) return true;
    }
    return false;
}

// Loads the desktop module, installed beside this one, and runs it; gives null when it cannot
// be loaded, and then says why, so that the caller runs headless instead.
using DesktopEntry = int (*)(int, char**);
DesktopEntry loadDesktop(std::string& why) {
    const auto path =
        tovo::besideLoadedObject(reinterpret_cast<const void*>(&loadDesktop), "tovo-desktop.so");
    const auto entry = tovo::moduleEntry(path, "tovo_run_desktop");
    if (const auto* error = std::get_if<tovo::ModuleLoadError>(&entry)) {
        why = error->kind == tovo::ModuleLoadError::Kind::cannotOpen
                  ? "cannot load the desktop module: " + error->text
                  : "the desktop module has no entry";
        return nullptr;
    }
    return reinterpret_cast<DesktopEntry>(std::get<void*>(entry));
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
    // Decided before Qt is loaded, so that a headless run never maps it.
    const auto tray = tovo::TrayHostProbe::probe(tovo::processEnvironment());
    if (tray.host == tovo::TrayHostProbe::Host::none) {
        logOnce(tray.reason);
        return tovo::runHeadlessApplication(executable);
    }
    std::string why;
    if (const DesktopEntry entry = loadDesktop(why)) return entry(argc, argv);
    logOnce(why);
    return tovo::runHeadlessApplication(executable);
}
