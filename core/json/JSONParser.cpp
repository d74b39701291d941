#include "core/json/JSONParser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "core/json/JSONDocument.h"
#include "core/json/JSONStorage.h"
#include "core/json/JSONString.h"
#include "core/text/UTF8.h"
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace tovo::json_detail {
namespace {

const unsigned char* bytes(const char* at) {
    return reinterpret_cast<const unsigned char*>(at);
}

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::string_view kTrue = "true", kFalse = "false", kNull = "null";

// The bytes that end a literal token: the four whitespace bytes, ",", "]" and "}".
constexpr std::array<bool, 256> kEndsToken = [] {
    std::array<bool, 256> table{};
    for (const char c : {' ', '\t', '\n', '\r', ',', ']', '}'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool isPlainASCII(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Whether any byte of the word is a quote mark, a backslash, below 0x20 or above 0x7F: the bytes
// of a string that need a closer look. Bit tricks from "Bit Twiddling Hacks": some byte of x is
// zero exactly when (x - 0x01..01) & ~x & 0x80..80 is not zero, and below n (n <= 0x80) exactly
// when (x - n * 0x01..01) & ~x & 0x80..80 is not zero.
bool hasSpecialByte(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    auto hasZero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    std::uint64_t below20 = (word - ones * 0x20) & ~word & highs;
    return (hasZero(word ^ (ones * '"')) | hasZero(word ^ (ones * '\\')) | below20 |
            (word & highs)) != 0;
}

// Steps over plain ASCII string bytes, eight at a time while it can: strings are most of the
// bytes of a typical file.
const char* skipPlainASCII(const char* at, const char* end) {
    while (end - at >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if (hasSpecialByte(word)) break;
        at += 8;
    }
    while (at < end && isPlainASCII(static_cast<unsigned char>(*at)))
        ++at;
    return at;
}

// The end of a number in JSON's own grammar that starts at `at`, or null. Every such number is
// a token strtod reads whole, so this is a fast way past strtod for nearly every number.
const char* scanJSONNumber(const char* at, const char* end) {
    auto digits = [&] {
        const char* first = at;
        while (at < end && isDigit(*at))
            ++at;
        return at != first;
    };
    if (at < end && *at == '-') ++at;
    if (at < end && *at == '0') {
        ++at;
    } else if (!digits()) {
        return nullptr;
    }
    if (at < end && *at == '.') {
        ++at;
        if (!digits()) return nullptr;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-')) ++at;
        if (!digits()) return nullptr;
    }
    return at;
}

// Whether the C library's strtod reads the whole token as a number. The design admits every
// such token (a leading plus sign, hexadecimal floats, inf, nan) and never converts it. strtod_l
// with a C locale object reads "1.5" the same whatever setlocale the process has called.
bool strtodReadsWhole(std::string_view token) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // strtod skips leading whitespace, but a token holds none: the four JSON whitespace bytes
    // end it, and a vertical tab or form feed at its start is refused here.
    if (token.empty() || token.front() == '\v' || token.front() == '\f') return false;
    std::string text(token);  // strtod needs a terminating NUL; a NUL inside stops it short
    char* end = nullptr;
    strtod_l(text.c_str(), &end, cLocale);
    return end == text.c_str() + text.size();
}

// Containers shorter than this are written token by token: a span would cost more than it saves.
constexpr std::size_t kMinimumSpanBytes = 256;

class Parser {
public:
    Parser(std::string_view source, Storage& storage, SourceUse use)
        : begin_(source.data()), at_(begin_), end_(begin_ + source.size()), storage_(storage),
          keepsSource_(use == SourceUse::viewed), layout_(storage.sourceLayout),
          colon_(layout_.indent || layout_.spaceAfterColon ? " " : ""),
          comma_(!layout_.indent && layout_.spaceAfterComma ? " " : "") {}

    Rep parseRoot() {
        skipWhitespace();
        Rep root = readValue();
        skipWhitespace();
        if (at_ != end_) fail("trailing characters", at_);
        return root;
    }

private:
    [[noreturn]] void fail(std::string_view what, const char* where) const {
        throw JSONParseError(std::string(what) + " at byte " + std::to_string(where - begin_));
    }

    // The whitespace skipped.
    std::string_view skipWhitespace() {
        const char* start = at_;
        while (at_ != end_ && isWhitespace(*at_))
            ++at_;
        return {start, static_cast<std::size_t>(at_ - start)};
    }

    // What the writer puts before a line's content at `depth`: nothing on one line, else a line
    // end and the indentation unit `depth` times.
    std::string_view lineBreak(std::size_t depth) {
        if (!layout_.indent) return {};
        const std::size_t length = layout_.lineEnd.size() + depth * layout_.indent->size();
        if (lineStarts_.empty()) lineStarts_ = layout_.lineEnd;
        while (lineStarts_.size() < length)
            lineStarts_ += *layout_.indent;
        return std::string_view(lineStarts_).substr(0, length);
    }

    bool endsToken(const char* at) const { return at == end_ || kEndsToken[*bytes(at)]; }

    // The caller has skipped whitespace. Sets valueIsWritten_.
    Rep readValue() {
        if (at_ == end_) fail("unexpected end", at_);
        switch (*at_) {
        case '"':
            return readString();
        case '[':
        case '{': {
            // Each level of nesting is a level of recursion here: refuse the depth that could
            // overflow the stack, at the bracket that goes too deep.
            if (++depth_ > JSONDocument::kMaxDepth) fail("too deeply nested", at_);
            Rep container = *at_ == '[' ? readArray() : readObject();
            --depth_;
            return container;
        }
        default:
            return readLiteral();
        }
    }

    // Whether the writer would write the container's source exactly as it stands, and the span
    // it then keeps.
    std::optional<SourceSpan> spanOf(const char* open, bool asWritten) {
        valueIsWritten_ = asWritten;
        const auto size = static_cast<std::size_t>(at_ - open);
        if (!keepsSource_ || !asWritten || size < kMinimumSpanBytes) return std::nullopt;
        return SourceSpan{{open, size}, &layout_, depth_ - 1};
    }

    Rep readArray() {
        const char* open = at_;
        const std::size_t depth = depth_ - 1;
        ++at_;
        const std::string_view opening = skipWhitespace();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            valueIsWritten_ = opening.empty();
            return Rep::array(nullptr, 0);
        }
        // Only a document that keeps its source has a use for the check.
        bool asWritten = keepsSource_ && opening == lineBreak(depth + 1);
        std::size_t first = elements_.size();
        for (;;) {
            elements_.push_back(readValue());
            asWritten = asWritten && valueIsWritten_;
            const std::string_view space = skipWhitespace();
            if (at_ == end_) fail("unexpected end", at_);
            if (*at_ == ']') {
                asWritten = asWritten && space == lineBreak(depth);
                break;
            }
            if (*at_ != ',') fail("expected , or ]", at_);
            ++at_;
            const std::string_view next = skipWhitespace();
            asWritten = asWritten && space.empty() && next == afterComma(depth);
        }
        ++at_;
        // The elements wait on a stack shared by every level and move to the storage in one
        // block when the array closes: one allocation per array, none per element.
        std::span<const Rep> elements(elements_.data() + first, elements_.size() - first);
        const auto span = spanOf(open, asWritten);
        Rep array = span ? Rep::spannedArray(storage_.copyReps(elements, *span), elements.size())
                         : Rep::array(storage_.copyReps(elements), elements.size());
        elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(first), elements_.end());
        return array;
    }

    Rep readObject() {
        const char* open = at_;
        const std::size_t depth = depth_ - 1;
        ++at_;
        const std::string_view opening = skipWhitespace();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            valueIsWritten_ = opening.empty();
            return Rep::object(nullptr, 0);
        }
        // Only a document that keeps its source has a use for the check.
        bool asWritten = keepsSource_ && opening == lineBreak(depth + 1);
        std::size_t first = members_.size();
        for (;;) {
            if (at_ == end_ || *at_ != '"') fail("expected a key", at_);
            Rep key = readString();
            const bool keyAsWritten = valueIsWritten_;
            const std::string_view beforeColon = skipWhitespace();
            if (at_ == end_ || *at_ != ':') fail("expected :", at_);
            ++at_;
            const std::string_view afterColon = skipWhitespace();
            asWritten = asWritten && keyAsWritten && beforeColon.empty() && afterColon == colon_;
            Rep value = readValue();
            asWritten = asWritten && valueIsWritten_;
            members_.push_back({key, value});
            const std::string_view space = skipWhitespace();
            if (at_ == end_) fail("unexpected end", at_);
            if (*at_ == '}') {
                asWritten = asWritten && space == lineBreak(depth);
                break;
            }
            if (*at_ != ',') fail("expected , or }", at_);
            ++at_;
            const std::string_view next = skipWhitespace();
            asWritten = asWritten && space.empty() && next == afterComma(depth);
        }
        ++at_;
        std::span<const MemberRep> members(members_.data() + first, members_.size() - first);
        const auto span = spanOf(open, asWritten);
        Rep object = span ? Rep::spannedObject(storage_.copyMembers(members, *span), members.size())
                          : Rep::object(storage_.copyMembers(members), members.size());
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end());
        return object;
    }

    // What the writer puts after a comma between children of a container at `depth`.
    std::string_view afterComma(std::size_t depth) {
        return layout_.indent ? lineBreak(depth + 1) : comma_;
    }

    // At the opening quote mark. Checks the string and keeps its source text, repaired if it
    // holds ill-formed UTF-8. Its value is decoded only when asked for (JSONNode::stringValue).
    Rep readString() {
        const char* open = at_;
        const char* at = open + 1;
        bool escaped = false;
        bool wellFormed = true;
        for (;;) {
            at = skipPlainASCII(at, end_);
            if (at == end_) fail("unterminated string", at);
            auto byte = *bytes(at);
            if (byte == '"') break;
            if (byte < 0x20) fail("control character in string", at);
            if (byte == '\\') {
                at = checkEscape(at);
                escaped = true;
            } else {
                UTF8Step step = utf8Step(bytes(at), bytes(end_));
                wellFormed = wellFormed && step.valid;
                at += step.length;
            }
        }
        at_ = at + 1;
        std::string_view raw(open, static_cast<std::size_t>(at_ - open));
        // A repaired text is no longer the source's, so the writer cannot copy the source over it.
        if (!wellFormed) {
            raw = storage_.copyText(repairedUTF8(raw));
        } else if (!keepsSource_) {
            raw = storage_.copyText(raw);
        }
        valueIsWritten_ = wellFormed;
        return escaped ? Rep::escapedString(raw) : Rep::plainString(raw);
    }

    // At a backslash; returns the offset after the escape.
    const char* checkEscape(const char* backslash) const {
        if (end_ - backslash < 2) fail("unterminated string", end_);
        const char* after = backslash + 2;
        switch (backslash[1]) {
        case '"':
        case '/':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return after;
        case 'u':
            if (end_ - after < 4 || !std::all_of(after, after + 4, isHexDigit)) {
                fail("bad \\u escape", after);
            }
            return after + 4;
        default:
            fail("bad escape", after);
        }
    }

    // A scalar's text as its record keeps it: a view of the source the storage keeps, or a copy.
    std::string_view kept(std::string_view text) {
        return keepsSource_ ? text : storage_.copyText(text);
    }

    // Any other byte starts a literal token, which runs to whitespace, ",", "]" or "}".
    Rep readLiteral() {
        valueIsWritten_ = true;
        const char* start = at_;
        const char* numberEnd = scanJSONNumber(start, end_);
        if (numberEnd != nullptr && endsToken(numberEnd)) {
            at_ = numberEnd;
            return Rep::literal(kept({start, static_cast<std::size_t>(numberEnd - start)}));
        }
        const char* tokenEnd = start;
        while (!endsToken(tokenEnd))
            ++tokenEnd;
        std::string_view token(start, static_cast<std::size_t>(tokenEnd - start));
        if (token.empty()) fail("unexpected character", start);
        at_ = tokenEnd;
        for (std::string_view keyword : {kTrue, kFalse, kNull}) {
            if (token == keyword) return Rep::literal(keyword);  // static text, nothing to copy
        }
        if (strtodReadsWhole(token)) return Rep::literal(kept(token));
        fail("unexpected " + repairedUTF8(token), tokenEnd);
    }

    const char* begin_;
    const char* at_;
    const char* end_;
    Storage& storage_;
    const bool keepsSource_;
    const SourceLayout& layout_;
    std::string_view colon_;  // what the writer puts after a colon
    std::string_view comma_;  // and after a comma on one line
    std::string lineStarts_;  // a line end and the unit repeated; each depth takes a prefix
    std::size_t depth_ = 0;
    // Whether the value just read would be written back exactly as its source.
    bool valueIsWritten_ = false;
    std::vector<Rep> elements_;       // elements of the arrays being read, innermost last
    std::vector<MemberRep> members_;  // members of the objects being read, innermost last
};

}  // namespace

Rep parseRoot(std::string_view source, Storage& storage, SourceUse use) {
    return Parser(source, storage, use).parseRoot();
}

}  // namespace tovo::json_detail
