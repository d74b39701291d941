#pragma once

// UTF-8 checking and repair, following the Unicode Standard's well-formed byte sequences
// (Table 3-7) and its recommended practice of one U+FFFD per maximal subpart of an ill-formed
// sequence. The JSON document and every reader of another program's output share it.

#include <cstddef>
#include <string>
#include <string_view>

namespace tovo {

struct UTF8Step {
    std::size_t length;  // bytes of the sequence, or of the maximal ill-formed subpart
    bool valid;
};

// The sequence that starts at `at`, a byte of 0x80 or above.
inline UTF8Step utf8Step(const unsigned char* at, const unsigned char* end) {
    unsigned char lead = at[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte; later ones are 80..BF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false};  // a continuation byte, C0, C1 or F5..FF cannot start a sequence
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i == end || at[i] < low || at[i] > high) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {length, true};
}

inline void appendUTF8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | scalar >> 6);
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | scalar >> 12);
        out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | scalar >> 18);
        out += static_cast<char>(0x80 | (scalar >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Appends the bytes, with every ill-formed subpart replaced by U+FFFD.
inline void appendRepairedUTF8(std::string& out, std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = at + bytes.size();
    while (at < end) {
        const auto* run = at;
        while (at < end && *at < 0x80)
            ++at;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at - run));
        if (at == end) break;
        UTF8Step step = utf8Step(at, end);
        if (step.valid) {
            out.append(reinterpret_cast<const char*>(at), step.length);
        } else {
            out += kReplacementCharacter;
        }
        at += step.length;
    }
}

inline bool isValidUTF8(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = at + bytes.size();
    while (at < end) {
        if (*at < 0x80) {
            ++at;
            continue;
        }
        UTF8Step step = utf8Step(at, end);
        if (!step.valid) return false;
        at += step.length;
    }
    return true;
}

// The bytes as well-formed UTF-8: every ill-formed sequence (each maximal subpart) becomes
// U+FFFD, so text from outside can go into JSON without failing or losing the rest.
std::string repairedUTF8(std::string_view bytes);

}  // namespace tovo
