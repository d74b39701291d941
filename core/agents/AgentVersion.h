#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/agents/AgentEnvironment.h"
#include "core/agents/AgentIntegration.h"
#include "core/agents/AgentPaths.h"

namespace tovo {

// The installed version of an agent whose next major version changes what Tovo writes for it,
// so that Tovo says so rather than write a file the agent ignores.

// The major version of a version such as "1.19.5" or "2.0.0-beta.1"; nothing for any text that
// does not begin with one.
std::optional<int> majorVersion(std::string_view version);

// The "version" of the npm package that holds the agent's program, read from the package.json
// beside the program found on the search path; nothing when the program was not installed
// from npm. No program is run, so a status costs a few file reads.
std::optional<std::string> installedVersion(const AgentIntegration& integration,
                                            const AgentPaths& paths,
                                            const AgentEnvironment& environment);

// Why Tovo cannot connect this agent as installed, or nothing. An unknown version is taken to
// be one Tovo supports.
std::optional<std::string> unsupportedReason(const AgentIntegration& integration,
                                             const AgentPaths& paths,
                                             const AgentEnvironment& environment);

}  // namespace tovo
