#pragma once

#include <string_view>

#include "core/json/JSONRep.h"

namespace tovo::json_detail {

class Storage;

// Reads one JSON value filling all of `source` but whitespace and returns its record;
// throws JSONParseError. The records are kept in `storage`. When the source is viewed, the
// scalars' texts point into it, and containers written exactly as the writer would write them in
// `storage.sourceLayout` keep their source text (SourceSpan).
Rep parseRoot(std::string_view source, Storage& storage, SourceUse use);

}  // namespace tovo::json_detail
