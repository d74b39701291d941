#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace tovo {

// Reads text that is exactly an optional "+" or "-" and decimal digits, with no white space,
// as an Integer; anything else, or a value that does not fit, gives nothing.
template <class Integer> std::optional<Integer> decimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    Integer value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace tovo
