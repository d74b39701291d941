/*
 * Walks the bytes once, copying valid sequences and putting one replacement character for each
 * invalid stretch. validSequence reports either a length to copy or a count to skip, both at least
 * one, so the loop always advances.
 */
#include "core/agents/RepairedUTF8.h"

namespace tovo {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the valid sequence at `at`, or 0 after storing in `invalid` how many bytes the
// maximal invalid prefix takes (at least one).
std::size_t validSequence(std::string_view bytes, std::size_t at, std::size_t& invalid) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    invalid = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Stray continuation bytes, C0 and C1 (overlong forms) and F5 upwards (past U+10FFFF) match no
    // branch.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte shuts out overlong forms after E0 and F0, surrogates after ED,
        // and values past U+10FFFF after F4.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const unsigned char next = byte(i);
        const bool allowed = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!allowed) return 0;
        // For E2 82 41 this reaches 2 before 41 fails: one replacement, then the "A" is read
        // afresh.
        invalid = i + 1;
    }
    return length;
}

}  // namespace

std::string repairedUTF8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t invalid = 0;
        if (const auto length = validSequence(bytes, at, invalid)) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            text.append(replacement);
            at += invalid;
        }
    }
    return text;
}

}  // namespace tovo
