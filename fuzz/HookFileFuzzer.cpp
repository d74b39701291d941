// Arbitrary bytes as the hook file of each agent. Nothing but ConfigEditError may be thrown,
// and it only for a blocked file; a connect leaves the file current, and a disconnect after it
// leaves no entry of Tovo's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/agents/AgentIntegration.h"
#include "core/agents/ConfigEditError.h"
#include "core/agents/HookFile.h"

namespace {

using tovo::ConfigState;
using tovo::HookRemoval;

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* executable = "/opt/to vo/\"$x\"/tovo";

void check(const tovo::AgentIntegration& integration, const std::string& file) {
    const auto state = tovo::hookState(integration, file, executable);
    try {
        tovo::removeHooks(integration, file);
    } catch (const tovo::ConfigEditError&) {
        require(state.isBlocked());
    }

    std::string connected;
    try {
        connected = tovo::installHooks(integration, file, executable);
    } catch (const tovo::ConfigEditError& error) {
        require(state.isBlocked() && error.reason == state.reason());
        return;
    }
    require(!state.isBlocked());
    require(tovo::hookState(integration, connected, executable) == ConfigState::current());

    const auto removal = tovo::removeHooks(integration, connected);
    if (integration.hooks.isExtensionFile()) {
        require(removal == HookRemoval::deleteFile());
        return;
    }
    require(removal.kind == HookRemoval::Kind::rewrite);
    require(tovo::hookState(integration, removal.bytes, executable) == ConfigState::absent());
    require(tovo::removeHooks(integration, removal.bytes) == HookRemoval::unchanged());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    for (const auto& integration : tovo::AgentIntegration::all())
        check(integration, file);
    return 0;
}
