#include "core/agents/AgentConnector.h"

#include <system_error>

#include "core/agents/AgentPaths.h"
#include "core/agents/ClaudeProgram.h"
#include "core/agents/ConfigEditError.h"
#include "core/agents/ConfigFileContent.h"
#include "core/agents/ConfigFileWriter.h"
#include "core/agents/HookFile.h"
#include "core/agents/MCPRegistration.h"

namespace tovo {
namespace {

const char* const readOnlyReason = "is read-only";

// One configuration file as read, with its state; a blocked reason names the file.
struct FileView {
    std::filesystem::path path;
    ConfigFileContent content;
    ConfigState state = ConfigState::absent();
};

FileView hookView(const AgentConnector& connector, const AgentIntegration& integration,
                  const AgentPaths& paths) {
    const auto& environment = connector.environment;
    auto content = ConfigFileContent::read(paths.hooks);
    const auto state = content.isUnreadable() ? ConfigState::blocked(content.unreadableReason())
                       : content.readOnly
                           ? ConfigState::blocked(readOnlyReason)
                           : hookState(integration, content.bytes, environment.executable);
    return {paths.hooks, std::move(content), state.about(environment.displayPath(paths.hooks))};
}

// The MCP file keeps its parsed form, so that the state and the edit share one parse.
struct MCPView {
    std::filesystem::path path;
    std::string unreadable;  // the blocked reason of a file that cannot be read or written
    MCPFile file;
    ConfigState state = ConfigState::absent();
};

std::optional<MCPView> mcpView(const AgentConnector& connector, const AgentIntegration& integration,
                               const AgentPaths& paths) {
    if (!paths.mcp || !integration.mcpShape) return std::nullopt;
    const auto& environment = connector.environment;
    auto content = ConfigFileContent::read(*paths.mcp);
    const auto unreadable = content.isUnreadable() ? content.unreadableReason()
                            : content.readOnly     ? std::string(readOnlyReason)
                                                   : std::string();
    MCPFile file(integration, std::move(content.bytes));
    const auto state =
        unreadable.empty() ? file.state(environment.executable) : ConfigState::blocked(unreadable);
    return MCPView{*paths.mcp, unreadable, std::move(file),
                   state.about(environment.displayPath(*paths.mcp))};
}

// A file that a disconnect is about to edit must have been read and may be written: one that
// cannot stops it with the reason.
void requireReadable(const AgentEnvironment& environment, const std::filesystem::path& path,
                     const std::string& unreadable) {
    if (!unreadable.empty()) {
        throw ConfigEditError(environment.displayPath(path) + ": " + unreadable);
    }
}

std::optional<std::filesystem::path> claudeProgram(const AgentConnector& connector,
                                                   const AgentIntegration& integration) {
    if (integration.id != AgentID::claudeCode) return std::nullopt;
    return connector.environment.which("claude");
}

std::optional<std::string_view> viewOf(const std::string* bytes) {
    return bytes != nullptr ? std::optional<std::string_view>(*bytes) : std::nullopt;
}

std::vector<std::string> removeArguments() {
    return {"mcp", "remove", "--scope", "user", "tovo"};
}

}  // namespace

bool AgentConnector::isInstalled(const AgentIntegration& integration) const {
    return tovo::isInstalled(paths(integration, environment), environment);
}

IntegrationStatus AgentConnector::status(const AgentIntegration& integration) const {
    const auto agentPaths = paths(integration, environment);
    const auto hooks = hookView(*this, integration, agentPaths);
    const auto mcp = mcpView(*this, integration, agentPaths);
    return IntegrationStatus::resolve(tovo::isInstalled(agentPaths, environment), hooks.state,
                                      mcp ? std::optional(mcp->state) : std::nullopt);
}

void AgentConnector::connect(const AgentIntegration& integration) const {
    const auto agentPaths = paths(integration, environment);
    const auto hooks = hookView(*this, integration, agentPaths);
    const auto mcp = mcpView(*this, integration, agentPaths);
    for (const auto* state : {&hooks.state, mcp ? &mcp->state : nullptr}) {
        if (state != nullptr && state->isBlocked()) throw ConfigEditError(state->reason());
    }

    write(installHooks(integration, hooks.content.bytes, environment.executable), hooks.path,
          hooks.content.bytes, hooks.state == ConfigState::absent());

    if (!mcp) return;
    if (const auto claude = claudeProgram(*this, integration)) {
        registerWithClaude(*claude, mcp->state);
        return;
    }
    if (mcp->path == hooks.path) {
        // One file holds both: the server goes into the file as the hooks left it, and the
        // backup taken for the hooks is the user's file already.
        const auto shared = mcpView(*this, integration, agentPaths);
        write(shared->file.installed(environment.executable), shared->path,
              viewOf(shared->file.data()), false);
        return;
    }
    write(mcp->file.installed(environment.executable), mcp->path, viewOf(mcp->file.data()),
          mcp->state == ConfigState::absent());
}

void AgentConnector::disconnect(const AgentIntegration& integration) const {
    const auto agentPaths = paths(integration, environment);
    const auto hooks = hookView(*this, integration, agentPaths);
    requireReadable(environment, hooks.path,
                    hooks.content.isUnreadable() ? hooks.content.unreadableReason() : "");
    const auto& hookBytes = hooks.content.bytes;
    const auto removal = removeHooks(integration, hookBytes);
    if (removal.kind != HookRemoval::Kind::unchanged && hooks.content.readOnly) {
        requireReadable(environment, hooks.path, std::string(readOnlyReason));
    }
    if (removal.kind == HookRemoval::Kind::rewrite) {
        write(removal.bytes, hooks.path, hookBytes, false);
    } else if (removal.kind == HookRemoval::Kind::deleteFile) {
        std::error_code error;
        if (!std::filesystem::remove(hooks.path, error) && error) {
            throw std::system_error(error,
                                    environment.displayPath(hooks.path) + ": cannot be removed");
        }
    }

    const auto mcp = mcpView(*this, integration, agentPaths);
    if (!mcp) return;
    const bool readOnly = mcp->file.data() && !mcp->unreadable.empty();
    if (const auto claude = claudeProgram(*this, integration)) {
        if (readOnly && mcp->file.state(environment.executable) != ConfigState::absent()) {
            requireReadable(environment, mcp->path, mcp->unreadable);
        }
        if (!readOnly && mcp->state != ConfigState::absent()) runClaude(*claude, removeArguments());
        return;
    }
    if (!readOnly) requireReadable(environment, mcp->path, mcp->unreadable);
    if (const auto bytes = mcp->file.removed()) {
        requireReadable(environment, mcp->path, mcp->unreadable);
        write(*bytes, mcp->path, viewOf(mcp->file.data()), false);
    }
}

void AgentConnector::write(std::string_view bytes, const std::filesystem::path& file,
                           std::optional<std::string_view> old, bool backup) const {
    writeConfigFile(environment, bytes, file, old, backup);
}

void AgentConnector::registerWithClaude(const std::filesystem::path& claude,
                                        const ConfigState& state) const {
    if (state == ConfigState::current()) return;
    if (state == ConfigState::stale()) runClaude(claude, removeArguments());
    runClaude(claude,
              {"mcp", "add", "--scope", "user", "tovo", "--", environment.executable, "__mcp"});
}

void AgentConnector::runClaude(const std::filesystem::path& claude,
                               const std::vector<std::string>& arguments) const {
    tovo::runClaude(environment, claude, arguments);
}

}  // namespace tovo
