#include "support/TemporaryFolder.h"

#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tovo::test {

namespace {

// Memory-backed where the system has it: the model syncs the store at every save, and a
// test that runs days of virtual time saves hundreds of times.
std::filesystem::path baseFolder() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace

TemporaryFolder::TemporaryFolder(Holds holds) {
    const std::filesystem::path base =
        holds == Holds::programs ? std::filesystem::temp_directory_path() : baseFolder();
    std::string pattern = (base / "tovo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tovo::test
