#pragma once

#include <string>
#include <string_view>

namespace tovo {

// Lower-cases A to Z only, whatever the locale: names, keys and commands are ASCII, and a
// locale's rules (a Turkish dotless i) must not change what they match.
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLowered(std::string_view text) {
    std::string result(text);
    for (auto& c : result)
        c = asciiLower(c);
    return result;
}

}  // namespace tovo
