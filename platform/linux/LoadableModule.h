#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace tovo {

// The file `name` in the folder of the loaded object (executable or module) that holds
// `anchor`: modules are installed beside each other, wherever the prefix is. Just `name` when
// the object cannot be found.
std::filesystem::path besideLoadedObject(const void* anchor, const std::string& name);

// A module's entry point, or why there is none.
struct ModuleLoadError {
    enum class Kind { cannotOpen, noEntry };
    Kind kind;
    std::string text;  // the loader's own words for cannotOpen
};

// Opens the module at path (kept open for the life of the process once its entry is found)
// and looks up entry.
std::variant<void*, ModuleLoadError> moduleEntry(const std::filesystem::path& path,
                                                 const char* entry);

}  // namespace tovo
