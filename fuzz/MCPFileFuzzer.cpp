// Arbitrary bytes as the MCP file of each agent that has one (JSON for Claude Code and Cursor,
// TOML for Codex, JSONC for opencode and Kilo Code). Nothing but ConfigEditError may be thrown, and
// it only for a blocked file or, on disconnect, for Tovo's server written by hand in TOML; a
// connect leaves the file current, and a disconnect after it leaves no server of Tovo's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/agents/AgentIntegration.h"
#include "core/agents/ConfigEditError.h"
#include "core/agents/MCPRegistration.h"

namespace {

using tovo::ConfigState;

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* executable = "/opt/to vo/\"x\\y\"/tovo";

bool holdsTovosServer(const ConfigState& state) {
    return state == ConfigState::current() || state == ConfigState::stale();
}

void check(const tovo::AgentIntegration& integration, const std::string& file) {
    const auto state = tovo::mcpState(integration, file, executable);
    try {
        tovo::removeMCP(integration, file);
    } catch (const tovo::ConfigEditError&) {
        // Or Tovo's server written by hand in TOML, which Tovo leaves to the user.
        require(state.isBlocked() || state == ConfigState::current());
    }

    std::string connected;
    try {
        connected = tovo::installMCP(integration, file, executable);
    } catch (const tovo::ConfigEditError& error) {
        require(state.isBlocked() && error.reason == state.reason());
        return;
    }
    require(!state.isBlocked());
    require(tovo::mcpState(integration, connected, executable) == ConfigState::current());

    std::optional<std::string> disconnected;
    try {
        disconnected = tovo::removeMCP(integration, connected);
    } catch (const tovo::ConfigEditError&) {
        require(state == ConfigState::current() && connected == file);
        return;
    }
    require(disconnected.has_value());
    require(!holdsTovosServer(tovo::mcpState(integration, *disconnected, executable)));
    require(!tovo::removeMCP(integration, *disconnected).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    for (const auto& integration : tovo::AgentIntegration::all()) {
        if (integration.mcpShape) check(integration, file);
    }
    return 0;
}
