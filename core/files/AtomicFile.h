#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace tovo {

// Replaces or creates a file so that, even across a crash or power loss, a reader finds the old
// bytes or the new ones and nothing else: the bytes go to a temporary file beside the target,
// which is synced, given its mode and renamed over the target; then the folder is synced. A
// failure leaves the target as it was and no temporary file behind.
class AtomicFile {
public:
    // 0, or the error number of the step that failed.
    using Error = int;

    // `mode` nothing: the mode any new file gets under the process's umask.
    static Error replace(const std::filesystem::path& target, std::string_view bytes,
                         std::optional<mode_t> mode);
    // What replaceIf returns when the target was no longer the one expected.
    static constexpr Error targetChanged = -1;

    // Whether the file at a path is the one an edit was made on (for a target that did not
    // exist: whether there is still none).
    using Expected = std::function<bool(const std::filesystem::path&)>;

    // As replace, but only over the file that `expected` accepts: a file that someone else put
    // in the target's place since it was read is not written over (targetChanged). The file
    // replaced is compared with the one checked after the new one has been swapped in, so no
    // write can slip in between the check and the replacement; one that does is swapped back.
    static Error replaceIf(const std::filesystem::path& target, std::string_view bytes,
                           std::optional<mode_t> mode, const Expected& expected);
    // As replace, but never over an existing file: EEXIST when target exists.
    static Error create(const std::filesystem::path& target, std::string_view bytes,
                        std::optional<mode_t> mode);

    // Whether name is one of the temporary files written for target's name: ".NAME.XXXXXX",
    // the X's letters and digits. What a crash leaves behind has exactly this form.
    static bool isTemporaryName(std::string_view name, std::string_view targetName);

    static void syncFolder(const std::filesystem::path& folder);

    // Whether two looks saw the same file unchanged: the same inode, size and modification time.
    static bool sameFile(const struct stat& a, const struct stat& b);
};

}  // namespace tovo
