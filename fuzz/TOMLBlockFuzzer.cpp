// Arbitrary bytes as Codex's config.toml. Nothing but ConfigEditError may be thrown, and:
// - after a connect the file holds Tovo's current block, and a disconnect leaves none;
// - a file without Tovo's block comes back from connect and disconnect exactly, or with one
//   line feed more when its last line had none;
// - stripping never adds text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/agents/ConfigEditError.h"
#include "core/agents/TOMLBlock.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* executable = "/opt/tovo/bin/tovo";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    require(tovo::strippingTOMLBlock(file).size() <= file.size());

    const auto state = tovo::tomlBlockState(file, executable);
    std::string connected;
    try {
        connected = tovo::installingTOMLBlock(file, executable);
    } catch (const tovo::ConfigEditError&) {
        require(state.isBlocked());
        return 0;
    }
    require(!state.isBlocked());
    require(tovo::tomlBlockState(connected, executable) == tovo::ConfigState::current());

    const auto disconnected = tovo::removingTOMLBlock(connected).value_or(connected);
    require(tovo::tomlBlockState(disconnected, executable) == tovo::ConfigState::absent());
    require(!tovo::removingTOMLBlock(disconnected).has_value());
    if (state == tovo::ConfigState::absent()) {
        const bool completed = file.empty() || file.back() == '\n';
        require(disconnected == (completed ? file : file + "\n"));
    }
    return 0;
}
