#pragma once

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

// The object without the first member named `key`: a key that appears twice keeps its other
// member, where removing by key would take both.
JSONNode withoutFirstMember(const JSONNode& object, std::string_view key);

// The document as the file's bytes: its own indentation, and a final line feed when the text it
// was read from had one.
std::string fileText(const JSONDocument& document);

}  // namespace tovo
