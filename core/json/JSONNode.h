#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/JSONRep.h"

namespace tovo {

namespace json_detail {
class Storage;
struct BuiltMember;
}  // namespace json_detail

// One node of a format-preserving JSON tree: an object, an array, a string or a
// literal, keeping the exact source text of every scalar it was parsed from.
//
// A JSONNode is a value. Its payload is a tree of shared immutable records, so a copy costs one
// reference count and never sees the edits made to another copy: the editing operations build
// new records and repoint only the node they are called on. A node taken out of a parsed
// document keeps that whole document's storage alive for as long as the node lives.
//
// Texts are UTF-8. Values and keys handed to the builders have any ill-formed sequence replaced
// by U+FFFD, as the parser does, so that the writer always writes well-formed UTF-8; raw and
// literal texts are written exactly as given.
class JSONNode {
public:
    struct Member;
    enum class Kind : std::uint8_t { object, array, string, literal };

    // The literal null.
    JSONNode();
    JSONNode(const JSONNode&) = default;
    JSONNode& operator=(const JSONNode&) = default;
    // A moved-from node is the literal null, not a view of storage it no longer holds.
    JSONNode(JSONNode&& other) noexcept;
    JSONNode& operator=(JSONNode&& other) noexcept;
    ~JSONNode() = default;

    static JSONNode object(const std::vector<Member>& members);
    static JSONNode object();  // empty
    static JSONNode array(const std::vector<JSONNode>& elements);
    static JSONNode array();  // empty
    // A string; `raw` is its exact source text with both quote marks, absent for a string the
    // program builds (the writer then quotes the value with quoted()).
    static JSONNode string(std::string_view value,
                           std::optional<std::string_view> raw = std::nullopt);
    // The token text of a number, true, false or null, written exactly as given.
    static JSONNode literal(std::string_view text);

    // The JSON string literal for `text`, with its quote marks, escaped as the writer escapes
    // (ill-formed UTF-8 is replaced by U+FFFD).
    static std::string quoted(std::string_view text);

    Kind kind() const;
    bool isObject() const { return kind() == Kind::object; }
    bool isArray() const { return kind() == Kind::array; }
    bool isString() const { return kind() == Kind::string; }
    bool isLiteral() const { return kind() == Kind::literal; }

    // The object's members in order, or none for any other node.
    std::vector<Member> members() const;
    // The array's elements in order, or none for any other node.
    std::vector<JSONNode> elements() const;
    // The string's decoded value, or empty for any other node.
    std::string stringValue() const;
    // The string's exact source text with its quote marks; absent when the program built it or
    // the node is not a string.
    std::optional<std::string> raw() const;
    // The literal's token text, or empty for any other node.
    std::string literalText() const;

    // On an object, the value of the first member whose key is exactly `key`.
    std::optional<JSONNode> value(std::string_view key) const;
    // On an object, replaces the value of the first member with that key (its key and raw key
    // stay), or appends a new member without a raw key. Does nothing on any other node.
    void setValue(const JSONNode& value, std::string_view key);
    // On an object, removes every member with that key. Does nothing on any other node.
    void removeValue(std::string_view key);

    // Equal by all fields, raw texts included.
    friend bool operator==(const JSONNode& a, const JSONNode& b);

private:
    JSONNode(std::shared_ptr<const json_detail::Storage> owner, json_detail::Rep rep)
        : owner_(std::move(owner)), rep_(rep) {}
    static JSONNode builtObject(const std::vector<json_detail::BuiltMember>& members);
    std::shared_ptr<const json_detail::Storage> childOwner(std::size_t index) const;
    std::vector<json_detail::BuiltMember> builtMembers() const;

    friend struct JSONDocument;

    // The storage that keeps alive everything this node points to (null for static texts), and
    // the node's own record, held by value: 16 bytes that view data inside the owner.
    std::shared_ptr<const json_detail::Storage> owner_;
    json_detail::Rep rep_;
};

struct JSONNode::Member {
    Member(std::string decodedKey, JSONNode memberValue,
           std::optional<std::string> sourceKey = std::nullopt)
        : key(std::move(decodedKey)), value(std::move(memberValue)), rawKey(std::move(sourceKey)) {}

    std::string key;  // decoded
    JSONNode value;
    std::optional<std::string> rawKey;  // the key's exact source text with quote marks

    friend bool operator==(const Member& a, const Member& b) = default;
};

}  // namespace tovo
