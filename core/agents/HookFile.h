#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/agents/AgentIntegration.h"
#include "core/agents/ConfigState.h"

namespace tovo {

// The file name by which Tovo's own entries are recognised, whatever folder they name, so that
// entries of an earlier copy at another path still count as Tovo's.
inline constexpr std::string_view tovoExecutableName = "tovo";

// The first line of every script that Tovo generates whole, by which it knows its own.
inline constexpr std::string_view extensionSignature =
    "// Written by Tovo, which rewrites it on connect and deletes it on disconnect";

// The opening every generated script shares: the signature, the child-process import and the
// executable it runs.
std::string scriptOpening(std::string_view executable);

// What removing Tovo's hooks asks of the file.
struct HookRemoval {
    enum class Kind { unchanged, rewrite, deleteFile };

    Kind kind = Kind::unchanged;
    std::string bytes;  // the new content, for rewrite

    static HookRemoval unchanged() { return {}; }
    static HookRemoval rewrite(std::string bytes) { return {Kind::rewrite, std::move(bytes)}; }
    static HookRemoval deleteFile() { return {Kind::deleteFile, {}}; }

    bool operator==(const HookRemoval&) const = default;
};

// The hook file of one agent, given its content (nothing when it does not exist) and the path
// of Tovo's executable. Only entries recognised as Tovo's, by the command they run, are ever
// touched; every other member and entry stays as it was.

ConfigState hookState(const AgentIntegration& integration, const std::optional<std::string>& data,
                      std::string_view executable);

// The whole new file with Tovo's entries in place. Throws ConfigEditError when blocked.
std::string installHooks(const AgentIntegration& integration,
                         const std::optional<std::string>& data, std::string_view executable);

// Throws ConfigEditError("not valid JSON") when a JSON hook file cannot be parsed.
HookRemoval removeHooks(const AgentIntegration& integration,
                        const std::optional<std::string>& data);

// The generated file of an agent that loads one whole (pi, opencode, Copilot CLI).
std::string extensionSource(const AgentIntegration& integration, std::string_view executable);

// The first shell word of a command and what follows it.
struct SplitCommand {
    std::string executable;
    std::string rest;
    bool operator==(const SplitCommand&) const = default;
};
std::optional<SplitCommand> splitCommand(std::string_view command);

// The executable of the command when it is Tovo's hook command for this agent.
std::optional<std::string> ownHookExecutable(const AgentIntegration& integration,
                                             std::string_view command);

// The last component of a path, trailing slashes ignored.
std::string_view lastPathComponent(std::string_view path);

}  // namespace tovo
