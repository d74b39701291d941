#pragma once

#include <filesystem>

namespace tovo::test {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class TemporaryFolder {
public:
    // What the test puts in it. Files go to memory where the system offers it; programs the
    // test runs stay on the temporary folder's own file system, which allows running them.
    enum class Holds { files, programs };

    TemporaryFolder() : TemporaryFolder(Holds::files) {}
    explicit TemporaryFolder(Holds holds);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

}  // namespace tovo::test
