#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/JSONRep.h"

namespace tovo::json_detail {

// How a node is written: pretty with `indent` and `lineEnd`, or on one line when `indent` is
// absent, with a space after each colon and comma where asked.
struct Layout {
    std::optional<std::string_view> indent;
    std::string_view lineEnd = "\n";
    bool spaceAfterColon = false;
    bool spaceAfterComma = false;
};

// Appends the node written in `layout`, as the format says.
void writeNode(std::string& out, const Rep& root, const Layout& layout);

// Appends `text` as a JSON string literal with its quote marks (JSONNode::quoted).
void appendQuoted(std::string& out, std::string_view text);

}  // namespace tovo::json_detail
