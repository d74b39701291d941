#pragma once

#include <string_view>

#include "core/json/JSONRep.h"

namespace tovo::json_detail {

class Storage;

// Reads one JSON value filling all of `source` but whitespace and returns its record;
// throws JSONParseError. The records and the texts they point to are kept in `storage`.
Rep parseRoot(std::string_view source, Storage& storage);

}  // namespace tovo::json_detail
