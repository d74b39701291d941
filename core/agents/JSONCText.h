#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/JSONDocument.h"

namespace tovo {

// A JSON file with comments or trailing commas, as opencode and Kilo Code read theirs, edited as
// text: a member goes in or out as one splice, so that the user's comments, commas and layout
// stay where they are. The format-preserving document keeps no comments, so it cannot write
// such a file back.
class JSONCText {
public:
    // The file when it holds comments or trailing commas and is a JSON object without them;
    // nothing for plain JSON and for anything that is not JSONC.
    static std::optional<JSONCText> read(std::string_view text);

    // The document of the text with its comments and trailing commas taken out.
    const JSONDocument& document() const { return document_; }

    // The text with `value` as the member `key` of the root's last member `parent`: in place of
    // the last such member, else added after the object's last member, in the file's own
    // indentation. A missing `parent` is added to the root as an object holding the member.
    // `parent` must be an object when present.
    std::string withMember(std::string_view parent, std::string_view key,
                           const JSONNode& value) const;

    // The text without every member `key` whose value `remove` accepts, in every root member
    // `parent`; a `parent` that this leaves empty goes too. Nothing when nothing was removed.
    std::optional<std::string>
    withoutMembers(std::string_view parent, std::string_view key,
                   const std::function<bool(const JSONNode&)>& remove) const;

private:
    JSONCText(std::string text, JSONDocument document)
        : text_(std::move(text)), document_(std::move(document)) {}

    std::string text_;
    JSONDocument document_;
};

}  // namespace tovo
