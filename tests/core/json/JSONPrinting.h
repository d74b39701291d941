#pragma once

#include <ostream>

#include "core/json/JSONDocument.h"

namespace tovo {

// Lets GoogleTest show a node as its compact JSON text when an expectation fails.
inline void PrintTo(const JSONNode& node, std::ostream* os) {
    *os << JSONDocument{node, std::nullopt, false}.serialized();
}

}  // namespace tovo
