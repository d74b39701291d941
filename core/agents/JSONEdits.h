#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/JSONDocument.h"

namespace tovo {

// Small edits of agents' JSON files that the document's own operations do not offer.

// The document when the data parses and its root is an object; nothing otherwise.
std::optional<JSONDocument> parsedObject(std::string_view data);

// The document whose root is an object, nothing when the data parses to anything else. Throws
// ConfigEditError("not valid JSON") when the data does not parse.
std::optional<JSONDocument> parsedOrThrow(std::string_view data);

// On an object, the value of the last member named `key`: the agents' JSON readers keep the last
// of a key that appears twice, so that is the member they act on.
std::optional<JSONNode> lastValue(const JSONNode& object, std::string_view key);

// The object with the last member named `key` given `value` (its raw key stays), or with a new
// member at its end.
JSONNode withLastValue(const JSONNode& object, std::string_view key, const JSONNode& value);

// Replaces the value of each member named `key` with what `edit` gives for it: a new value,
// nothing to keep the member as it is, or an empty optional inside to remove the member. Whether
// anything changed.
using MemberEdit = std::function<std::optional<std::optional<JSONNode>>(const JSONNode&)>;
bool editEachMember(JSONNode& object, std::string_view key, const MemberEdit& edit);

// The document as the file's bytes: its own layout and line ends, and a final line end when the
// text it was read from had one.
std::string fileText(const JSONDocument& document);

}  // namespace tovo
