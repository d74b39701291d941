#include "core/agents/AgentConnector.h"

#include <system_error>

#include "core/agents/AgentLock.h"
#include "core/agents/AgentPaths.h"
#include "core/agents/AgentVersion.h"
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
    const auto state = unreadable.empty()
                           ? file.state(environment.executable, environment.dataHome())
                           : ConfigState::blocked(unreadable);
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

// Puts back a hook file that connect wrote, when a later step failed. As everything else may
// have failed too, so may this: the first failure is the one to report.
void restoreHooks(const AgentConnector& connector, const FileView& hooks,
                  const std::string& written) {
    const auto& before = hooks.content.bytes;
    if (before == written) return;
    try {
        if (before) {
            connector.write(*before, hooks.path, written, false);
        } else if (ConfigFileContent::read(hooks.path).bytes == written) {
            std::filesystem::remove(hooks.path);
        }
    } catch (const std::exception&) {
    }
}

// The MCP side first when Claude Code's program does it, so that a program that fails or hangs
// leaves the hooks untouched; otherwise both files are edited, the second failing putting the
// first back.
void connectOnce(const AgentConnector& connector, const AgentIntegration& integration) {
    const auto& environment = connector.environment;
    const auto agentPaths = paths(integration, environment);
    if (const auto reason = unsupportedReason(integration, agentPaths, environment)) {
        throw ConfigEditError(*reason);
    }
    const auto hooks = hookView(connector, integration, agentPaths);
    const auto mcp = mcpView(connector, integration, agentPaths);
    for (const auto* state : {&hooks.state, mcp ? &mcp->state : nullptr}) {
        if (state != nullptr && state->isBlocked()) throw ConfigEditError(state->reason());
    }
    const auto hookBytes = installHooks(integration, hooks.content.bytes, environment.executable);
    const bool hooksBackup = hooks.state == ConfigState::absent();
    const auto claude = mcp ? claudeProgram(connector, integration) : std::nullopt;
    if (!mcp) {
        connector.write(hookBytes, hooks.path, hooks.content.bytes, hooksBackup);
        return;
    }
    if (claude) {
        connector.registerWithClaude(*claude, mcp->state);
        try {
            connector.write(hookBytes, hooks.path, hooks.content.bytes, hooksBackup);
        } catch (...) {
            if (mcp->state == ConfigState::absent()) {
                try {
                    connector.runClaude(*claude, removeArguments());
                } catch (const std::exception&) {
                }
            }
            throw;
        }
        return;
    }
    connector.write(hookBytes, hooks.path, hooks.content.bytes, hooksBackup);
    // One file may hold both: the server then goes into the file as the hooks left it, and the
    // backup taken for the hooks is the user's file already.
    const bool shared = mcp->path == hooks.path;
    const auto target = shared ? mcpView(connector, integration, agentPaths) : mcp;
    try {
        connector.write(target->file.installed(environment.executable, environment.dataHome()),
                        target->path, viewOf(target->file.data()),
                        !shared && mcp->state == ConfigState::absent());
    } catch (...) {
        restoreHooks(connector, hooks, hookBytes);
        throw;
    }
}

// Everything is checked and the hook file's new content worked out before anything is
// written, and the MCP side goes first: a failure leaves the agent connected.
void disconnectOnce(const AgentConnector& connector, const AgentIntegration& integration) {
    const auto& environment = connector.environment;
    const auto agentPaths = paths(integration, environment);
    const auto hooks = hookView(connector, integration, agentPaths);
    requireReadable(environment, hooks.path,
                    hooks.content.isUnreadable() ? hooks.content.unreadableReason() : "");
    const auto& hookBytes = hooks.content.bytes;
    auto removal = removeHooks(integration, hookBytes);
    if (removal.kind != HookRemoval::Kind::unchanged && hooks.content.readOnly) {
        requireReadable(environment, hooks.path, std::string(readOnlyReason));
    }
    bool sharedFileWritten = false;

    if (const auto mcp = mcpView(connector, integration, agentPaths)) {
        const bool readOnly = mcp->file.data() && !mcp->unreadable.empty();
        if (const auto claude = claudeProgram(connector, integration)) {
            if (readOnly && mcp->file.state(environment.executable, environment.dataHome()) !=
                                ConfigState::absent()) {
                requireReadable(environment, mcp->path, mcp->unreadable);
            }
            if (!readOnly && mcp->state != ConfigState::absent())
                connector.runClaude(*claude, removeArguments());
        } else {
            if (!readOnly) requireReadable(environment, mcp->path, mcp->unreadable);
            if (const auto bytes = mcp->file.removed()) {
                requireReadable(environment, mcp->path, mcp->unreadable);
                connector.write(*bytes, mcp->path, viewOf(mcp->file.data()), false);
                sharedFileWritten = mcp->path == hooks.path;
            }
        }
    }

    // In a file that holds both, the hooks come out of the file as the server's removal left it.
    const auto after = sharedFileWritten ? hookView(connector, integration, agentPaths) : hooks;
    if (sharedFileWritten) removal = removeHooks(integration, after.content.bytes);
    if (removal.kind == HookRemoval::Kind::rewrite) {
        connector.write(removal.bytes, hooks.path, after.content.bytes, false);
    } else if (removal.kind == HookRemoval::Kind::deleteFile) {
        std::error_code error;
        if (!std::filesystem::remove(hooks.path, error) && error) {
            throw std::system_error(error,
                                    environment.displayPath(hooks.path) + ": cannot be removed");
        }
    }
}

// An agent that rewrites its file while Tovo edits it makes Tovo start over on the new content,
// a few times; then the operation fails with nothing of that attempt written.
template <typename Operation> void redoingOnChange(Operation operation) {
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
        try {
            operation();
            return;
        } catch (const ConfigFileChanged& changed) {
            if (attempt == attempts) throw ConfigEditError(changed.what());
        }
    }
}

}  // namespace

bool AgentConnector::isInstalled(const AgentIntegration& integration) const {
    return tovo::isInstalled(paths(integration, environment), environment);
}

IntegrationStatus AgentConnector::status(const AgentIntegration& integration) const {
    const auto agentPaths = paths(integration, environment);
    const bool installed = tovo::isInstalled(agentPaths, environment);
    if (installed) {
        if (const auto reason = unsupportedReason(integration, agentPaths, environment)) {
            return IntegrationStatus::blocked(*reason);
        }
    }
    const auto hooks = hookView(*this, integration, agentPaths);
    const auto mcp = mcpView(*this, integration, agentPaths);
    return IntegrationStatus::resolve(installed, hooks.state,
                                      mcp ? std::optional(mcp->state) : std::nullopt);
}

void AgentConnector::connect(const AgentIntegration& integration) const {
    const AgentLock lock(environment, integration.id);
    redoingOnChange([&] { connectOnce(*this, integration); });
}

void AgentConnector::disconnect(const AgentIntegration& integration) const {
    const AgentLock lock(environment, integration.id);
    redoingOnChange([&] { disconnectOnce(*this, integration); });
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
    tovo::runClaude(environment, claude, arguments, claudeDeadline);
}

}  // namespace tovo
