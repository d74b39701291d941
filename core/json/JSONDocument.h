#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/JSONNode.h"

namespace tovo {

// Why parsing failed: a short description, " at byte " and the zero-based offset, for example
// "expected a key at byte 7".
struct JSONParseError : std::exception {
    explicit JSONParseError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const JSONParseError& a, const JSONParseError& b) {
        return a.message == b.message;
    }

    std::string message;
};

// A parsed JSON file with its layout: the tree, the file's indentation unit, its line end,
// whether it ended with one, and the spacing of a file written on one line.
struct JSONDocument {
    // Nesting deeper than this many arrays and objects is refused ("too deeply nested"), so
    // that a hostile file cannot overflow the parser's stack.
    static constexpr std::size_t kMaxDepth = 1000;

    // Parses the bytes of a file; throws JSONParseError. The document keeps copies of the
    // scalars' texts and nothing of the layout between them.
    static JSONDocument parse(std::string_view bytes);
    // The same, keeping the bytes themselves, shared with the caller: the scalars view them,
    // and a large container written just as the writer would write it is written back by
    // copying its text. For large files, which this parses and writes several times faster.
    static JSONDocument parse(std::shared_ptr<const std::string> bytes);

    // `root` written with `indent` and `lineEnd` (on one line when `indent` is absent, with the
    // one-line spacing), without a final line end: a caller that writes the file appends
    // `lineEnd` when `trailingNewline` is set.
    std::string serialized() const;

    JSONNode root;
    std::optional<std::string> indent;
    bool trailingNewline = false;
    // The size of the parsed bytes: what writing reserves, since an edit rarely changes it much.
    // Not part of the document's value.
    std::size_t sourceSize = 0;
    // "\n", or "\r\n" for a file whose first line ends so: a rewrite keeps the file's own ends.
    std::string lineEnd = "\n";
    // On one line, whether a space follows each colon and each comma, as in {"a": 1, "b": 2}.
    bool spaceAfterColon = false;
    bool spaceAfterComma = false;

    friend bool operator==(const JSONDocument& a, const JSONDocument& b) {
        return a.root == b.root && a.indent == b.indent && a.trailingNewline == b.trailingNewline &&
               a.lineEnd == b.lineEnd && a.spaceAfterColon == b.spaceAfterColon &&
               a.spaceAfterComma == b.spaceAfterComma;
    }

private:
    static JSONDocument parsedIn(std::shared_ptr<json_detail::Storage> storage,
                                 std::string_view source, json_detail::SourceUse use);
};

}  // namespace tovo
