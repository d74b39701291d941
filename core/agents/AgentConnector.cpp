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

// One configuration file as read, with its state; a blocked reason names the file.
struct FileView {
    std::filesystem::path path;
    ConfigFileContent content;
    ConfigState state = ConfigState::absent();
};

template <typename StateOf>
FileView view(const AgentEnvironment& environment, const std::filesystem::path& path,
              StateOf stateOf) {
    auto content = ConfigFileContent::read(path);
    auto state = content.isUnreadable() ? ConfigState::blocked(content.unreadableReason())
                                        : stateOf(content.bytes);
    return {path, std::move(content), state.about(environment.displayPath(path))};
}

FileView hookView(const AgentConnector& connector, const AgentIntegration& integration,
                  const AgentPaths& paths) {
    return view(connector.environment, paths.hooks, [&](const auto& bytes) {
        return hookState(integration, bytes, connector.environment.executable);
    });
}

std::optional<FileView> mcpView(const AgentConnector& connector,
                                const AgentIntegration& integration, const AgentPaths& paths) {
    if (!paths.mcp || !integration.mcpShape) return std::nullopt;
    return view(connector.environment, *paths.mcp, [&](const auto& bytes) {
        return mcpState(integration, bytes, connector.environment.executable);
    });
}

// The content of a file that a disconnect is about to edit; one that cannot be read stops it.
const std::optional<std::string>& readable(const AgentEnvironment& environment,
                                           const FileView& file) {
    if (file.content.isUnreadable()) {
        throw ConfigEditError(environment.displayPath(file.path) + ": " +
                              file.content.unreadableReason());
    }
    return file.content.bytes;
}

std::optional<std::filesystem::path> claudeProgram(const AgentConnector& connector,
                                                   const AgentIntegration& integration) {
    if (integration.id != AgentID::claudeCode) return std::nullopt;
    return connector.environment.which("claude");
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
    write(installMCP(integration, mcp->content.bytes, environment.executable), mcp->path,
          mcp->content.bytes, mcp->state == ConfigState::absent());
}

void AgentConnector::disconnect(const AgentIntegration& integration) const {
    const auto agentPaths = paths(integration, environment);
    const auto hooks = hookView(*this, integration, agentPaths);
    const auto& hookBytes = readable(environment, hooks);
    const auto removal = removeHooks(integration, hookBytes);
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
    if (const auto claude = claudeProgram(*this, integration)) {
        if (mcp->state != ConfigState::absent()) runClaude(*claude, removeArguments());
        return;
    }
    const auto& mcpBytes = readable(environment, *mcp);
    if (const auto bytes = removeMCP(integration, mcpBytes))
        write(*bytes, mcp->path, mcpBytes, false);
}

void AgentConnector::write(std::string_view bytes, const std::filesystem::path& file,
                           const std::optional<std::string>& old, bool backup) const {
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
