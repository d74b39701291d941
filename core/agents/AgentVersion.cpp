#include "core/agents/AgentVersion.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace tovo {
namespace {

// The npm package of an agent whose program Tovo checks, and its first major version that Tovo
// does not support yet.
struct VersionLimit {
    AgentID agent;
    std::string_view package;
    int firstUnsupported;
    std::string_view reason;
};

// opencode 2 loads plugins through another API, which Tovo's plugin does not speak yet. Kilo
// Code numbers its versions apart from opencode's, so none of its versions is known to map to
// opencode 2.
constexpr VersionLimit limits[] = {
    {AgentID::opencode, "opencode-ai", 2, "opencode 2 is not supported yet"},
};

const VersionLimit* limitOf(AgentID agent) {
    const auto* found =
        std::find_if(std::begin(limits), std::end(limits),
                     [agent](const VersionLimit& limit) { return limit.agent == agent; });
    return found != std::end(limits) ? found : nullptr;
}

// A package.json is small; anything larger is not one.
constexpr std::streamsize packageFileLimit = 1 << 20;

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string text(static_cast<std::size_t>(packageFileLimit) + 1, '\0');
    stream.read(text.data(), packageFileLimit + 1);
    if (stream.gcount() > packageFileLimit) return std::nullopt;
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return text;
}

// The version in the package.json of `folder` when the package is `package`.
std::optional<std::string> packageVersion(const std::filesystem::path& folder,
                                          std::string_view package) {
    const auto text = readSmallFile(folder / "package.json");
    if (!text) return std::nullopt;
    const auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    const auto name = json.find("name");
    const auto version = json.find("version");
    if (name == json.end() || !name->is_string() || *name != package || version == json.end() ||
        !version->is_string()) {
        return std::nullopt;
    }
    return version->get<std::string>();
}

}  // namespace

std::optional<int> majorVersion(std::string_view version) {
    if (version.empty() || version.front() < '0' || version.front() > '9') return std::nullopt;
    int major = 0;
    const auto* end = version.data() + version.size();
    const auto [rest, error] = std::from_chars(version.data(), end, major);
    if (error != std::errc() || rest == version.data()) return std::nullopt;
    if (rest != end && *rest != '.' && *rest != '-' && *rest != '+') return std::nullopt;
    return major;
}

std::optional<std::string> installedVersion(const AgentIntegration& integration,
                                            const AgentPaths& paths,
                                            const AgentEnvironment& environment) {
    const auto* limit = limitOf(integration.id);
    if (limit == nullptr) return std::nullopt;
    for (const auto& binary : paths.binaries) {
        const auto program = environment.which(binary);
        if (!program) continue;
        // npm links the program into a bin folder; the package holds it in its own bin folder.
        std::error_code error;
        const auto target = std::filesystem::canonical(*program, error);
        if (error) continue;
        if (auto version = packageVersion(target.parent_path().parent_path(), limit->package)) {
            return version;
        }
    }
    return std::nullopt;
}

std::optional<std::string> unsupportedReason(const AgentIntegration& integration,
                                             const AgentPaths& paths,
                                             const AgentEnvironment& environment) {
    const auto* limit = limitOf(integration.id);
    if (limit == nullptr) return std::nullopt;
    const auto version = installedVersion(integration, paths, environment);
    const auto major = version ? majorVersion(*version) : std::nullopt;
    if (!major || *major < limit->firstUnsupported) return std::nullopt;
    return std::string(limit->reason);
}

}  // namespace tovo
