#include "core/agents/JSONEdits.h"

#include <vector>

#include "core/agents/ConfigEditError.h"

namespace tovo {

std::optional<JSONDocument> parsedObject(std::string_view data) {
    try {
        auto document = JSONDocument::parse(data);
        if (document.root.isObject()) return document;
    } catch (const JSONParseError&) {
    }
    return std::nullopt;
}

std::optional<JSONDocument> parsedOrThrow(std::string_view data) {
    try {
        auto document = JSONDocument::parse(data);
        if (document.root.isObject()) return document;
        return std::nullopt;
    } catch (const JSONParseError&) {
        throw ConfigEditError("not valid JSON");
    }
}

JSONNode withoutFirstMember(const JSONNode& object, std::string_view key) {
    std::vector<JSONNode::Member> members;
    bool removed = false;
    for (auto& member : object.members()) {
        if (!removed && member.key == key) {
            removed = true;
            continue;
        }
        members.push_back(std::move(member));
    }
    return JSONNode::object(members);
}

std::string fileText(const JSONDocument& document) {
    auto text = document.serialized();
    if (document.trailingNewline) text += '\n';
    return text;
}

}  // namespace tovo
