#pragma once

#include <string>
#include <string_view>

namespace tovo {

// The bytes as well-formed UTF-8: every ill-formed sequence (each maximal subpart) becomes
// U+FFFD, so text from outside can go into JSON without failing or losing the rest.
std::string repairedUTF8(std::string_view bytes);

}  // namespace tovo
