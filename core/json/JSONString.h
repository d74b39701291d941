#pragma once

// The values and source texts of string records. Internal to core/json.

#include <string>
#include <string_view>

#include "core/json/JSONRep.h"

namespace tovo::json_detail {

// A raw text with a null data pointer is absent.
inline bool hasRaw(std::string_view raw) {
    return raw.data() != nullptr;
}

// The exact source text of a string record, or an absent one for a string the program built
// without it.
inline std::string_view rawText(const Rep& string) {
    return string.kind() == RepKind::string ? string.stringRep().raw : string.text();
}

// The decoded value of a string record.
std::string stringValue(const Rep& string);

// Whether the decoded value is exactly `text`; only a string with escapes is decoded for it.
bool valueEquals(const Rep& string, std::string_view text);

// Equal values and equal raw texts, both absent or both the same.
bool sameString(const Rep& a, const Rep& b);

// The value of a source text that the parser has checked: escapes decoded, surrogate halves
// paired as the format says.
std::string decodeSourceText(std::string_view raw);

bool isHexDigit(char c);

}  // namespace tovo::json_detail
