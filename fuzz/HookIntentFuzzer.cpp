// Arbitrary bytes as the hook payload of each of the four agents. Nothing may throw
// or crash, and the answers must hang together:
// - `ignore` carries no id; a hold or release id is the agent's raw value, a colon and a
//   non-empty session id;
// - Claude Code and Codex share their hold events and session field, so they take the same
//   holds, and every Claude Code release is a Codex release;
// - Claude Code and pi read the same session field, so their ids agree after the prefix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/agents/AgentIntegration.h"

namespace {

using tovo::AgentID;
using tovo::AgentIntegration;
using tovo::HookIntent;

void require(bool condition) {
    if (!condition) std::abort();
}

// The session part of a well-formed id of `agent`, checking the form.
std::string_view sessionOf(const HookIntent& intent, AgentID agent) {
    if (intent.kind == HookIntent::Kind::ignore) {
        require(intent.id.empty());
        return {};
    }
    const std::string prefix = std::string(tovo::rawValue(agent)) + ":";
    require(intent.id.size() > prefix.size());
    require(intent.id.compare(0, prefix.size(), prefix) == 0);
    return std::string_view(intent.id).substr(prefix.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const HookIntent claude = AgentIntegration::named(AgentID::claudeCode).intent(input);
    const HookIntent codex = AgentIntegration::named(AgentID::codex).intent(input);
    const HookIntent cursor = AgentIntegration::named(AgentID::cursor).intent(input);
    const HookIntent pi = AgentIntegration::named(AgentID::pi).intent(input);

    const std::string_view claudeSession = sessionOf(claude, AgentID::claudeCode);
    const std::string_view codexSession = sessionOf(codex, AgentID::codex);
    sessionOf(cursor, AgentID::cursor);
    const std::string_view piSession = sessionOf(pi, AgentID::pi);

    require((claude.kind == HookIntent::Kind::hold) == (codex.kind == HookIntent::Kind::hold));
    if (claude.kind == HookIntent::Kind::release) require(codex.kind == HookIntent::Kind::release);
    if (claude.kind != HookIntent::Kind::ignore) require(claudeSession == codexSession);
    if (claude.kind != HookIntent::Kind::ignore && pi.kind != HookIntent::Kind::ignore) {
        require(claudeSession == piSession);
    }
    return 0;
}
