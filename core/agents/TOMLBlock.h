#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/agents/ConfigState.h"

namespace tovo {

// Tovo's MCP server in a TOML file (Codex's config.toml): one table between two marker comment
// lines. The file is edited as bytes, so nothing outside the block is ever re-encoded; it is read
// as TOML too, so that Tovo never edits a file the agent cannot load, never leaves one behind,
// and knows the "tovo" server in whatever form the user wrote it.

// `dataHome` is the data folder of the Tovo that connects, when a variable moved it (see
// AgentEnvironment::dataHome): the agent starts its servers without the user's environment, so
// the server is told it, to find that Tovo's socket rather than start a Tovo of its own.

// The block: the opening marker, the "tovo" table with the executable and "__mcp" (and the data
// folder in "env", when there is one), the closing marker, each line ending with a line feed.
std::string tomlBlockText(std::string_view executable,
                          std::optional<std::string_view> dataHome = std::nullopt);

// The text without Tovo's block. Only a complete block counts: marker lines of their own with
// nothing between them but the one "tovo" table. A stray opening marker of the user's is text
// like any other, so the lines after it are never taken for part of the block.
std::string strippingTOMLBlock(std::string_view text);

// Blocked for a file that is not TOML (saying at which line), a "tovo" server of someone
// else's, and a file where Tovo's block cannot be added, saying what to add by hand. A server
// written by hand as Tovo would write it counts as Tovo's.
ConfigState tomlBlockState(const std::optional<std::string>& data, std::string_view executable,
                           std::optional<std::string_view> dataHome = std::nullopt);

// The whole new file with the block at its end, keeping the lines the user added inside the
// block. Throws ConfigEditError when blocked.
std::string installingTOMLBlock(const std::optional<std::string>& data, std::string_view executable,
                                std::optional<std::string_view> dataHome = std::nullopt);

// The new file without the block, or nothing when there is nothing to change. Throws
// ConfigEditError where taking the block out would change more than Tovo's server, or where
// the server was written by hand.
std::optional<std::string> removingTOMLBlock(const std::optional<std::string>& data);

}  // namespace tovo
