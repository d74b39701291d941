#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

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

// A process and every descendant, as the kernel lists them now, the process first.
inline std::vector<pid_t> processTree(pid_t root) {
    std::vector<pid_t> tree{root};
    for (std::size_t next = 0; next < tree.size(); ++next) {
        std::error_code error;
        const auto tasks = "/proc/" + std::to_string(tree[next]) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream file(task.path() / "children");
            for (pid_t pid = 0; file >> pid;)
                tree.push_back(pid);
        }
    }
    return tree;
}

inline long contextSwitches(const std::vector<pid_t>& processes) {
    long total = 0;
    for (const pid_t pid : processes)
        total += contextSwitches(pid);
    return total;
}

}  // namespace tovo::test
