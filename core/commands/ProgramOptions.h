#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/platform/Environment.h"

namespace tovo {

// What a person asks of `tovo` on its command line, once the internal roles are ruled out:
// the application (with or without its tray), or the help or the version and nothing else.
struct ProgramOptions {
    enum class Request { application, headless, help, version };
    struct UsageError {
        std::string message;
        bool operator==(const UsageError&) const = default;
    };

    // The whole command line, program path first.
    static std::variant<Request, UsageError> parse(const std::vector<std::string>& arguments);

    // The roles, the options and where this user's socket and data live (home as "~").
    static std::string help(const Environment& environment);
    static constexpr const char* hint = "Run tovo --help for the options.";
};

}  // namespace tovo
