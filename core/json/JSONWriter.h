#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/JSONRep.h"

namespace tovo::json_detail {

// Appends the node written with `indent` (pretty) or compactly (absent), as the format says.
void writeNode(std::string& out, const Rep& root, std::optional<std::string_view> indent);

// Appends `text` as a JSON string literal with its quote marks (JSONNode::quoted).
void appendQuoted(std::string& out, std::string_view text);

}  // namespace tovo::json_detail
