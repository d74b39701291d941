#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tovo {

// Process environment as plain data, so path rules can be tested without touching the
// real one.
using Environment = std::map<std::string, std::string>;

Environment processEnvironment();

// The value of name when it is set and not empty.
const std::string* nonEmpty(const Environment& environment, const std::string& name);

// This process's executable file, as the kernel names it; nothing when that cannot be read.
std::optional<std::filesystem::path> executablePath();

// The user's home folder: HOME, else the password database.
std::filesystem::path homeFolder(const Environment& environment);

// Where Tovo keeps its store and control socket: $XDG_DATA_HOME/Tovo, by default
// ~/.local/share/Tovo. Computing it creates nothing.
std::filesystem::path applicationSupportFolder(const Environment& environment);

}  // namespace tovo
