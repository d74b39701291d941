#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tovo::test {

// A field of a /proc status file ("VmRSS", "voluntary_ctxt_switches", ...) as a number in its
// own unit; nothing when the file or the field is missing.
inline std::optional<long> statusField(const std::filesystem::path& status,
                                       std::string_view field) {
    std::ifstream file(status);
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return std::nullopt;
}

inline std::optional<long> residentKilobytes(pid_t pid) {
    return statusField("/proc/" + std::to_string(pid) + "/status", "VmRSS");
}

// Voluntary and involuntary context switches of every thread of a process.
inline long contextSwitches(pid_t pid) {
    long total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        for (const auto* field : {"voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"}) {
            total += statusField(task.path() / "status", field).value_or(0);
        }
    }
    return total;
}

}  // namespace tovo::test
