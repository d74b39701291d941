// Preloaded into the application by the sleep test: every rename waits a moment first, so that
// a store written only after the sleep delay lock is gone shows as missing while the lock is
// already gone, instead of hiding in a window too short to observe.
#include <ctime>
#include <dlfcn.h>

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const timespec pause{0, 250'000'000};
    nanosleep(&pause, nullptr);
    return real(from, to);
}
