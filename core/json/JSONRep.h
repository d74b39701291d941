#pragma once

// The record of one JSON node, held by value inside JSONNode. Internal to core/json.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovo::json_detail {

struct MemberRep;
struct StringRep;
struct SourceSpan;

// How a node is stored. The public JSONNode::Kind folds the three string kinds into one.
enum class RepKind : std::uint8_t {
    object,         // data: MemberRep[size]
    array,          // data: Rep[size]
    literal,        // data: the token's bytes, size long
    plainString,    // data: parsed source text with its quotes, size long; the value is the inside
    escapedString,  // data: parsed source text with escapes; the value is decoded when asked
    string,         // data: one StringRep, for a string the program built
};

// One node in 16 bytes, so that number-dense documents stay small: the kind in the top three
// bits of a word, then whether a container carries its source text, then its size. A Rep is a
// plain value: copying it copies a view of data that some Storage owns.
class Rep {
public:
    static Rep object(const MemberRep* members, std::size_t count) {
        return {RepKind::object, members, count};
    }
    static Rep array(const Rep* elements, std::size_t count) {
        return {RepKind::array, elements, count};
    }
    // A parsed container whose records follow a SourceSpan in the same storage.
    static Rep spannedObject(const MemberRep* members, std::size_t count) {
        return {RepKind::object, members, count | kSpannedBit};
    }
    static Rep spannedArray(const Rep* elements, std::size_t count) {
        return {RepKind::array, elements, count | kSpannedBit};
    }
    static Rep literal(std::string_view text) {
        return {RepKind::literal, text.data(), text.size()};
    }
    static Rep plainString(std::string_view raw) {
        return {RepKind::plainString, raw.data(), raw.size()};
    }
    static Rep escapedString(std::string_view raw) {
        return {RepKind::escapedString, raw.data(), raw.size()};
    }
    static Rep string(const StringRep* string) { return {RepKind::string, string, 0}; }

    RepKind kind() const { return static_cast<RepKind>(word_ >> kKindShift); }
    std::size_t size() const { return word_ & kSizeMask; }
    // The container's source text, when it can stand for the container (see SourceSpan).
    const SourceSpan* sourceSpan() const;
    bool isContainer() const { return kind() == RepKind::object || kind() == RepKind::array; }
    bool isString() const { return kind() >= RepKind::plainString; }

    std::span<const MemberRep> members() const;
    std::span<const Rep> elements() const;
    std::string_view text() const { return {static_cast<const char*>(data_), size()}; }
    const StringRep& stringRep() const { return *static_cast<const StringRep*>(data_); }

    // The same record: then the nodes are equal without looking inside.
    bool isSameRecord(const Rep& other) const {
        return word_ == other.word_ && data_ == other.data_;
    }

private:
    static constexpr unsigned kKindShift = 61;
    static constexpr std::uint64_t kSpannedBit = std::uint64_t{1} << 60;
    static constexpr std::uint64_t kSizeMask = kSpannedBit - 1;

    Rep(RepKind kind, const void* data, std::size_t size)
        : word_(static_cast<std::uint64_t>(kind) << kKindShift | size), data_(data) {}

    std::uint64_t word_;
    const void* data_;
};

// A string the program built: its value and its raw text, which is absent when its data pointer
// is null. (A parsed string needs no value: it is a function of the source text.)
struct StringRep {
    std::string_view value;
    std::string_view raw;
};

struct MemberRep {
    Rep key;  // plainString or string
    Rep value;
};

// Whether a parsed document's records may view its source, which then lives as long as they do,
// or must copy what they keep.
enum class SourceUse { viewed, copied };

// The layout a parsed document's text was written in, as JSONDocument detects it.
struct SourceLayout {
    std::optional<std::string> indent;  // absent: on one line
    std::string lineEnd = "\n";
    bool spaceAfterColon = false;
    bool spaceAfterComma = false;
};

// The exact source text of a parsed container, kept where it is exactly what the writer would
// write for the container at `depth` in `layout`, so that the writer can copy it whole.
struct SourceSpan {
    std::string_view text;
    const SourceLayout* layout;
    std::size_t depth;
};

inline const SourceSpan* Rep::sourceSpan() const {
    if ((word_ & kSpannedBit) == 0) return nullptr;
    return static_cast<const SourceSpan*>(data_) - 1;
}

inline std::span<const MemberRep> Rep::members() const {
    return {static_cast<const MemberRep*>(data_), size()};
}

inline std::span<const Rep> Rep::elements() const {
    return {static_cast<const Rep*>(data_), size()};
}

}  // namespace tovo::json_detail
