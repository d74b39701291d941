/*
 * Works out where an agent's hook and MCP files lie, and decides from the same record whether the
 * agent is present. paths() takes a folder from an environment variable or a default under the
 * home folder and builds the file names on it. isInstalled() then probes the configuration folder,
 * the search path and the application folders in that order and stops at the first hit. Nothing is
 * created or written here.
 */
#include "core/agents/AgentPaths.h"

#include <algorithm>

#include "core/text/ASCII.h"

namespace tovo {
namespace {

std::filesystem::path folderOr(const AgentEnvironment& environment, const std::string& variable,
                               const std::filesystem::path& fallback) {
    if (const auto value = environment.variable(variable)) return *value;
    return fallback;
}

// "*" stands for any run of characters; letters match regardless of case.
bool matches(std::string_view pattern, std::string_view name) {
    // Splits at the first star: the head must match the start of the name, then the tail is tried
    // at each later position, and recursion handles further stars. For example, "cursor*.appimage"
    // against "Cursor-1.2.AppImage" matches the head on six characters and the tail at position
    // 10.
    const auto star = pattern.find('*');
    if (star == std::string_view::npos) {
        // The lengths must agree first, because std::equal reads as many characters from the name
        // as the pattern has.
        return pattern.size() == name.size() &&
               std::equal(pattern.begin(), pattern.end(), name.begin(),
                          [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    }
    const auto head = pattern.substr(0, star);
    if (name.size() < head.size() || !matches(head, name.substr(0, head.size()))) return false;
    const auto tail = pattern.substr(star + 1);
    // The position may reach the end of the name, where the remainder is empty; a pattern that
    // ends in a star matches only there.
    for (std::size_t at = head.size(); at <= name.size(); ++at) {
        if (matches(tail, name.substr(at))) return true;
    }
    return false;
}

// $XDG_CONFIG_HOME when it is absolute, as the XDG rules ask, else ~/.config.
std::filesystem::path configFolder(const AgentEnvironment& environment) {
    const auto value = environment.variable("XDG_CONFIG_HOME");
    if (value && value->front() == '/') return *value;
    return environment.home / ".config";
}

// opencode reads NAME.json, or NAME.jsonc when only that one is there; so does Kilo Code.
std::filesystem::path opencodeConfig(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    auto json = folder / (name + ".json");
    auto jsonc = folder / (name + ".jsonc");
    // The .json file wins when both exist and is also the answer when neither does. A failed check
    // counts as absent.
    if (!std::filesystem::exists(json, error) && std::filesystem::exists(jsonc, error)) {
        return jsonc;
    }
    return json;
}

bool holdsApplication(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    // A plain name needs one lookup and follows the file system's own rules on case; only a
    // pattern has the folder listed.
    if (name.find('*') == std::string::npos) {
        return std::filesystem::exists(folder / name, error);
    }
    // With the error code forms, a missing or unreadable folder ends the loop and counts as no
    // match instead of throwing.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (matches(name, entry->path().filename().string())) return true;
    }
    return false;
}

}  // namespace

AgentPaths paths(const AgentIntegration& integration, const AgentEnvironment& environment) {
    const auto& home = environment.home;
    switch (integration.id) {
    case AgentID::claudeCode: {
        const auto folder = folderOr(environment, "CLAUDE_CONFIG_DIR", home / ".claude");
        // Without the variable the MCP file lies beside the folder, in the home folder.
        const auto mcpFolder = folderOr(environment, "CLAUDE_CONFIG_DIR", home);
        // With the variable set to /x the files are /x/settings.json and /x/.claude.json; without
        // it they are ~/.claude/settings.json and ~/.claude.json.
        return {folder / "settings.json", mcpFolder / ".claude.json", folder, {"claude"}, {}};
    }
    case AgentID::codex: {
        const auto folder = folderOr(environment, "CODEX_HOME", home / ".codex");
        return {
            folder / "hooks.json", folder / "config.toml", folder, {"codex"}, {"codex.desktop"}};
    }
    case AgentID::cursor: {
        const auto folder = home / ".cursor";
        return {folder / "hooks.json",
                folder / "mcp.json",
                folder,
                {"cursor-agent", "cursor"},
                {"cursor.desktop", "cursor*.appimage", "cursor"}};
    }
    case AgentID::pi: {
        const auto folder = folderOr(environment, "PI_CODING_AGENT_DIR", home / ".pi" / "agent");
        return {folder / "extensions" / "tovo.ts", std::nullopt, folder, {"pi"}, {}};
    }
    case AgentID::gemini: {
        // The variable names the folder that holds .gemini, in place of the home folder.
        const auto folder = folderOr(environment, "GEMINI_CLI_HOME", home) / ".gemini";
        // Hooks and MCP servers share this one file, so an edit of either has to keep the other's
        // members.
        return {folder / "settings.json", folder / "settings.json", folder, {"gemini"}, {}};
    }
    case AgentID::opencode: {
        const auto folder = configFolder(environment) / "opencode";
        return {folder / "plugins" / "tovo.js",
                opencodeConfig(folder, "opencode"),
                folder,
                {"opencode"},
                {}};
    }
    case AgentID::kilo: {
        const auto folder = configFolder(environment) / "kilo";
        return {folder / "plugins" / "tovo.js",
                opencodeConfig(folder, "kilo"),
                folder,
                {"kilo", "kilocode"},
                {}};
    }
    case AgentID::copilot: {
        const auto folder = folderOr(environment, "COPILOT_HOME", home / ".copilot");
        return {
            folder / "hooks" / "tovo.json", folder / "mcp-config.json", folder, {"copilot"}, {}};
    }
    case AgentID::qwen: {
        const auto folder = folderOr(environment, "QWEN_HOME", home / ".qwen");
        return {folder / "settings.json", folder / "settings.json", folder, {"qwen"}, {}};
    }
    }
    // Every case above returns, so only an id that none of them names gets here, with empty paths.
    return {};
}

bool isInstalled(const AgentPaths& paths, const AgentEnvironment& environment) {
    std::error_code error;
    if (std::filesystem::exists(paths.configDirectory, error)) {
        return true;
    }
    if (std::ranges::any_of(paths.binaries, [&](const auto& name) {
            return environment.which(name).has_value();
        })) {
        return true;
    }
    return std::ranges::any_of(environment.applications, [&](const auto& folder) {
        return std::ranges::any_of(
            paths.appBundles, [&](const auto& name) { return holdsApplication(folder, name); });
    });
}

}  // namespace tovo
