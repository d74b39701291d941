/*
 * Finds a module file next to an already loaded object and resolves an entry point in a module.
 */
#include "platform/linux/LoadableModule.h"

#include <dlfcn.h>

namespace tovo {

std::filesystem::path besideLoadedObject(const void* anchor, const std::string& name) {
    Dl_info info{};
    if (::dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return name;
    // With the object at /opt/x/bin/app and the name m.so this gives /opt/x/bin/m.so. An object
    // path without a slash has an empty parent, so the result is again just the name.
    return std::filesystem::path(info.dli_fname).parent_path() / name;
}

std::variant<void*, ModuleLoadError> moduleEntry(const std::filesystem::path& path,
                                                 const char* entry) {
    // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
    // module's symbols from resolving those of modules loaded later.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        return ModuleLoadError{ModuleLoadError::Kind::cannotOpen, error ? error : path.string()};
    }
    void* found = ::dlsym(module, entry);
    if (found == nullptr) {
        ::dlclose(module);
        return ModuleLoadError{ModuleLoadError::Kind::noEntry, {}};
    }
    return found;
}

}  // namespace tovo
