#pragma once

#include <string>
#include <string_view>

namespace tovo {

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD, so that another
// program's output can be shown and encoded safely.
std::string repairedUTF8(std::string_view bytes);

}  // namespace tovo
