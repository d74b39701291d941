#include "core/json/JSONString.h"

#include <algorithm>

#include "core/text/UTF8.h"

namespace tovo::json_detail {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char16_t hex4(std::string_view digits) {
    char16_t unit = 0;
    for (char c : digits)
        unit = static_cast<char16_t>(unit << 4 | hexValue(c));
    return unit;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One \u escape's code unit. A high surrogate waits for the next \u escape of the string, even
// across other characters; a low one completes it, anything else drops it. A lone low surrogate
// becomes U+FFFD. `pendingHigh` is the waiting high surrogate, or 0 for none.
void appendUTF16Unit(char16_t unit, char16_t& pendingHigh, std::string& out) {
    if (isHighSurrogate(unit)) {
        pendingHigh = unit;  // a second high surrogate replaces the first
        return;
    }
    if (pendingHigh != 0 && isLowSurrogate(unit)) {
        char32_t scalar = 0x10000 + ((pendingHigh & 0x3FFu) << 10) + (unit & 0x3FFu);
        appendUTF8(out, scalar);  // always a valid scalar: 0x10000 to 0x10FFFF
    } else if (isLowSurrogate(unit)) {
        out += kReplacementCharacter;
    } else {
        appendUTF8(out, unit);
    }
    pendingHigh = 0;
}

char unescaped(char letter) {
    switch (letter) {
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return letter;  // the quote mark, the slash and the backslash stand for themselves
    }
}

}  // namespace

bool isHexDigit(char c) {
    return hexValue(c) >= 0;
}

std::string decodeSourceText(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    char16_t pendingHigh = 0;
    std::size_t at = 1;
    const std::size_t end = raw.size() - 1;  // the closing quote mark
    while (at < end) {
        std::size_t escape = std::min(raw.find('\\', at), end);
        value.append(raw, at, escape - at);
        if (escape == end) break;
        char letter = raw[escape + 1];
        if (letter == 'u') {
            appendUTF16Unit(hex4(raw.substr(escape + 2, 4)), pendingHigh, value);
            at = escape + 6;
        } else {
            value += unescaped(letter);
            at = escape + 2;
        }
    }
    return value;
}

std::string stringValue(const Rep& string) {
    switch (string.kind()) {
    case RepKind::plainString:
        return std::string(string.text().substr(1, string.size() - 2));
    case RepKind::escapedString:
        return decodeSourceText(string.text());
    default:
        return std::string(string.stringRep().value);
    }
}

bool valueEquals(const Rep& string, std::string_view text) {
    switch (string.kind()) {
    case RepKind::plainString:
        return string.text().substr(1, string.size() - 2) == text;
    case RepKind::escapedString:
        return decodeSourceText(string.text()) == text;
    default:
        return string.stringRep().value == text;
    }
}

bool sameString(const Rep& a, const Rep& b) {
    std::string_view rawA = rawText(a), rawB = rawText(b);
    if (hasRaw(rawA) != hasRaw(rawB) || rawA != rawB) return false;
    // A parsed string's value is a function of its source text; a built one's is its own.
    if (b.kind() == RepKind::string) return valueEquals(a, b.stringRep().value);
    if (a.kind() == RepKind::string) return valueEquals(b, a.stringRep().value);
    return true;
}

}  // namespace tovo::json_detail
