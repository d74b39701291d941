// Arbitrary bytes as Codex's config.toml. Nothing but ConfigEditError may be thrown, and:
// - a file that is not TOML is blocked, and so is any file a connect refuses;
// - after a connect the file loads as TOML with Tovo's server in it and holds Tovo's current
//   block (or already held the server as Tovo writes it), and a disconnect leaves none;
// - a file without Tovo's block comes back from connect and disconnect exactly, or with one
//   line feed more when its last line had none;
// - stripping never adds text.
// An input whose first byte is odd is connected with a data folder too (quotes, a backslash, a
// control character and letters beyond ASCII), which the server must then be handed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/agents/ConfigEditError.h"
#include "core/agents/TOMLBlock.h"
#include "core/agents/TOMLFile.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* executable = "/opt/tovo/bin/tovo";
constexpr std::string_view movedDataHome = "/srv/d \"q\"\\x\t/\u00e9\u65e5";

bool loadsWithTovo(const std::string& text, std::optional<std::string_view> dataHome) {
    const auto parsed = tovo::TOMLFile::parse(text);
    const auto* file = std::get_if<tovo::TOMLFile>(&parsed);
    if (file == nullptr) return false;
    const auto server = file->server("mcp_servers", "tovo");
    if (!server || server->command != executable) return false;
    if (!dataHome) return true;
    const auto handed = server->environment.find("XDG_DATA_HOME");
    return handed != server->environment.end() && handed->second == *dataHome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    require(tovo::strippingTOMLBlock(file).size() <= file.size());
    const auto dataHome =
        size > 0 && (data[0] & 1) != 0 ? std::optional(movedDataHome) : std::nullopt;

    const auto state = tovo::tomlBlockState(file, executable, dataHome);
    if (std::holds_alternative<tovo::TOMLFile::SyntaxError>(tovo::TOMLFile::parse(file))) {
        require(state.isBlocked());
    }
    std::string connected;
    try {
        connected = tovo::installingTOMLBlock(file, executable, dataHome);
    } catch (const tovo::ConfigEditError&) {
        require(state.isBlocked());
        return 0;
    }
    require(!state.isBlocked());
    require(loadsWithTovo(connected, dataHome));
    require(tovo::tomlBlockState(connected, executable, dataHome) == tovo::ConfigState::current());

    std::optional<std::string> removed;
    try {
        removed = tovo::removingTOMLBlock(connected);
    } catch (const tovo::ConfigEditError&) {
        // Only the server written by hand, which Tovo leaves to the user.
        require(state == tovo::ConfigState::current() && connected == file);
        return 0;
    }
    const auto disconnected = removed.value_or(connected);
    require(tovo::tomlBlockState(disconnected, executable, dataHome) ==
            tovo::ConfigState::absent());
    require(!tovo::removingTOMLBlock(disconnected).has_value());
    if (state == tovo::ConfigState::absent()) {
        const bool completed = file.empty() || file.back() == '\n';
        require(disconnected == (completed ? file : file + "\n"));
    }
    return 0;
}
