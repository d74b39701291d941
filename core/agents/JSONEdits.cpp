/*
 * Parses JSON objects, then looks up, replaces or drops their members and writes the text back.
 * Keys may repeat: lookup and replacement go by the last duplicate, while editEachMember offers
 * every one to its callback.
 */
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

// Tells two failures apart: malformed text throws, while valid JSON with another root, such as [],
// gives nothing.
std::optional<JSONDocument> parsedOrThrow(std::string_view data) {
    try {
        auto document = JSONDocument::parse(data);
        if (document.root.isObject()) return document;
        return std::nullopt;
    } catch (const JSONParseError&) {
        throw ConfigEditError("not valid JSON");
    }
}

std::optional<JSONNode> lastValue(const JSONNode& object, std::string_view key) {
    std::optional<JSONNode> found;
    for (auto& member : object.members()) {
        if (member.key == key) found = std::move(member.value);
    }
    return found;
}

JSONNode withLastValue(const JSONNode& object, std::string_view key, const JSONNode& value) {
    auto members = object.members();
    // Searched from the back, so for {"a":1,"a":2} only the 2 is replaced and the earlier
    // duplicate stays.
    for (auto member = members.rbegin(); member != members.rend(); ++member) {
        if (member->key == key) {
            member->value = value;
            return JSONNode::object(members);
        }
    }
    members.emplace_back(std::string(key), value);
    return JSONNode::object(members);
}

bool editEachMember(JSONNode& object, std::string_view key, const MemberEdit& edit) {
    bool changed = false;
    std::vector<JSONNode::Member> members;
    for (auto& member : object.members()) {
        // The result has two levels: an empty outer optional keeps the member as it was, an empty
        // inner one drops it, and a value replaces it in the same position.
        auto edited = member.key == key ? edit(member.value) : std::nullopt;
        if (!edited) {
            members.push_back(std::move(member));
            continue;
        }
        changed = true;
        if (*edited) members.emplace_back(member.key, std::move(**edited), member.rawKey);
    }
    if (changed) object = JSONNode::object(members);
    return changed;
}

std::string fileText(const JSONDocument& document) {
    auto text = document.serialized();
    if (document.trailingNewline) text += document.lineEnd;
    return text;
}

}  // namespace tovo
