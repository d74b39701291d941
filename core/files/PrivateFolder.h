#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovo {

// A folder that only its user can enter, for files others must not replace (the control socket,
// the store).
class PrivateFolder {
public:
    struct Outcome {
        // Why the folder must not be used; nothing when it is ready.
        std::optional<std::string> refusal;
        // What happened to a folder that was there, for the log; empty when nothing did.
        std::string change;
    };

    // Creates the folder and the missing ones above it with mode 0700. A folder that is there
    // must belong to the user; a folder of the user's that others can reach is made 0700.
    static Outcome prepare(const std::filesystem::path& folder);
};

}  // namespace tovo
