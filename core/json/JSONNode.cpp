#include "core/json/JSONNode.h"

#include <algorithm>
#include <utility>

#include "core/json/JSONStorage.h"
#include "core/json/JSONString.h"
#include "core/json/JSONWriter.h"
#include "core/text/UTF8.h"

namespace tovo {

namespace json_detail {

// A member of an object being built: its key's record, its value's record and the owner of the
// value's record. The key's record may point anywhere that lives until the object is built.
struct BuiltMember {
    Rep key;
    Rep value;
    std::shared_ptr<const Storage> owner;
};

}  // namespace json_detail

using namespace json_detail;

namespace {

// A raw text as the records hold it: a present but empty text still has a data pointer.
std::string_view presentRaw(std::optional<std::string_view> raw) {
    if (!raw) return {};
    return raw->data() != nullptr ? *raw : std::string_view("");
}

// A built string's record in `storage`. The value is repaired as the parser would have; the raw
// text is kept exactly. The compact form serves when the value is the inside of the raw text.
Rep makeString(Storage& storage, std::string_view value, std::string_view raw) {
    std::string repaired = repairedUTF8(value);
    if (hasRaw(raw) && raw.size() >= 2 && raw.substr(1, raw.size() - 2) == repaired) {
        return Rep::plainString(storage.copyText(raw));
    }
    StringRep string{storage.copyText(repaired), hasRaw(raw) ? storage.copyText(raw) : raw};
    return Rep::string(storage.makeStringRep(string));
}

// A copy in `storage` of a string record that lives elsewhere.
Rep copyString(Storage& storage, const Rep& string) {
    switch (string.kind()) {
    case RepKind::plainString:
        return Rep::plainString(storage.copyText(string.text()));
    case RepKind::escapedString:
        return Rep::escapedString(storage.copyText(string.text()));
    default:
        return makeString(storage, string.stringRep().value, string.stringRep().raw);
    }
}

// Compares two records without looking at their children, which the caller compares next.
bool shallowEqual(const Rep& a, const Rep& b) {
    if (a.isString() || b.isString()) return a.isString() && b.isString() && sameString(a, b);
    if (a.kind() != b.kind() || a.size() != b.size()) return false;
    if (a.kind() == RepKind::literal) return a.text() == b.text();
    if (a.kind() == RepKind::object) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameString(a.members()[i].key, b.members()[i].key)) return false;
        }
    }
    return true;
}

// With a list of pairs still to compare instead of recursion, so that no tree, however deep
// the program built it, can overflow the stack.
bool equalTrees(const Rep& a, const Rep& b) {
    std::vector<std::pair<const Rep*, const Rep*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (x->isSameRecord(*y)) continue;  // shared records are equal without a look inside
        if (!shallowEqual(*x, *y)) return false;
        for (std::size_t i = 0; x->isContainer() && i < x->size(); ++i) {
            if (x->kind() == RepKind::object) {
                pending.emplace_back(&x->members()[i].value, &y->members()[i].value);
            } else {
                pending.emplace_back(&x->elements()[i], &y->elements()[i]);
            }
        }
    }
    return true;
}

// The literals a program builds most need no storage.
constexpr std::string_view kNull = "null", kTrue = "true", kFalse = "false";

}  // namespace

JSONNode::JSONNode() : rep_(Rep::literal(kNull)) {}

JSONNode::JSONNode(JSONNode&& other) noexcept
    : owner_(std::move(other.owner_)), rep_(std::exchange(other.rep_, Rep::literal(kNull))) {}

JSONNode& JSONNode::operator=(JSONNode&& other) noexcept {
    owner_ = std::move(other.owner_);
    rep_ = std::exchange(other.rep_, Rep::literal(kNull));
    return *this;
}

JSONNode JSONNode::object(const std::vector<Member>& members) {
    std::vector<StringRep> keys;  // the keys' records point here until builtObject copies them
    keys.reserve(members.size());
    std::vector<BuiltMember> built;
    built.reserve(members.size());
    for (const Member& member : members) {
        std::optional<std::string_view> rawKey;
        if (member.rawKey) rawKey = *member.rawKey;
        keys.push_back({member.key, presentRaw(rawKey)});
        built.push_back({Rep::string(&keys.back()), member.value.rep_, member.value.owner_});
    }
    return builtObject(built);
}

// Empty containers, like the common literals, need no storage.
JSONNode JSONNode::object() {
    return {nullptr, Rep::object(nullptr, 0)};
}

JSONNode JSONNode::builtObject(const std::vector<BuiltMember>& members) {
    auto storage = std::make_shared<Storage>(members.size() * (sizeof(MemberRep) + 32) + 64);
    std::vector<MemberRep> records;
    records.reserve(members.size());
    storage->childOwners.reserve(members.size());
    for (const BuiltMember& member : members) {
        // Keys are copied: the storage they came from may be released once this node replaces
        // the one it was edited from.
        records.push_back({copyString(*storage, member.key), member.value});
        storage->childOwners.push_back(member.owner);
    }
    Rep object = Rep::object(storage->copyMembers(records), records.size());
    return {std::move(storage), object};
}

JSONNode JSONNode::array(const std::vector<JSONNode>& elements) {
    auto storage = std::make_shared<Storage>(elements.size() * sizeof(Rep) + 64);
    std::vector<Rep> records;
    records.reserve(elements.size());
    storage->childOwners.reserve(elements.size());
    for (const JSONNode& element : elements) {
        records.push_back(element.rep_);
        storage->childOwners.push_back(element.owner_);
    }
    Rep array = Rep::array(storage->copyReps(records), records.size());
    return {std::move(storage), array};
}

JSONNode JSONNode::array() {
    return {nullptr, Rep::array(nullptr, 0)};
}

JSONNode JSONNode::string(std::string_view value, std::optional<std::string_view> raw) {
    auto storage = std::make_shared<Storage>(2 * value.size() + 128);
    Rep string = makeString(*storage, value, presentRaw(raw));
    return {std::move(storage), string};
}

JSONNode JSONNode::literal(std::string_view text) {
    for (std::string_view keyword : {kNull, kTrue, kFalse}) {
        if (text == keyword) return {nullptr, Rep::literal(keyword)};
    }
    auto storage = std::make_shared<Storage>(text.size() + 64);
    Rep literal = Rep::literal(storage->copyText(text));
    return {std::move(storage), literal};
}

std::string JSONNode::quoted(std::string_view text) {
    std::string out;
    appendQuoted(out, repairedUTF8(text));
    return out;
}

JSONNode::Kind JSONNode::kind() const {
    switch (rep_.kind()) {
    case RepKind::object:
        return Kind::object;
    case RepKind::array:
        return Kind::array;
    case RepKind::literal:
        return Kind::literal;
    case RepKind::plainString:
    case RepKind::escapedString:
    case RepKind::string:
        break;
    }
    return Kind::string;
}

// A child's record lives in a parsed document (the same owner as this node) or, for a node the
// program built, in the owner recorded for that child: a child handed out holds exactly that.
std::shared_ptr<const Storage> JSONNode::childOwner(std::size_t index) const {
    if (owner_ == nullptr || owner_->isDocument) return owner_;
    return owner_->childOwners[index];
}

std::vector<JSONNode::Member> JSONNode::members() const {
    std::vector<Member> members;
    if (rep_.kind() != RepKind::object) return members;
    members.reserve(rep_.size());
    for (std::size_t i = 0; i < rep_.size(); ++i) {
        const MemberRep& record = rep_.members()[i];
        std::optional<std::string> rawKey;
        if (hasRaw(rawText(record.key))) rawKey.emplace(rawText(record.key));
        members.emplace_back(json_detail::stringValue(record.key),
                             JSONNode(childOwner(i), record.value), std::move(rawKey));
    }
    return members;
}

std::vector<JSONNode> JSONNode::elements() const {
    std::vector<JSONNode> elements;
    if (rep_.kind() != RepKind::array) return elements;
    elements.reserve(rep_.size());
    for (std::size_t i = 0; i < rep_.size(); ++i) {
        elements.push_back(JSONNode(childOwner(i), rep_.elements()[i]));
    }
    return elements;
}

std::string JSONNode::stringValue() const {
    if (!rep_.isString()) return {};
    return json_detail::stringValue(rep_);
}

std::optional<std::string> JSONNode::raw() const {
    if (!rep_.isString() || !hasRaw(rawText(rep_))) return std::nullopt;
    return std::string(rawText(rep_));
}

std::string JSONNode::literalText() const {
    if (rep_.kind() != RepKind::literal) return {};
    return std::string(rep_.text());
}

std::optional<JSONNode> JSONNode::value(std::string_view key) const {
    if (rep_.kind() != RepKind::object) return std::nullopt;
    for (std::size_t i = 0; i < rep_.size(); ++i) {
        const MemberRep& record = rep_.members()[i];
        if (valueEquals(record.key, key)) return JSONNode(childOwner(i), record.value);
    }
    return std::nullopt;
}

std::vector<BuiltMember> JSONNode::builtMembers() const {
    std::vector<BuiltMember> members;
    members.reserve(rep_.size() + 1);
    for (std::size_t i = 0; i < rep_.size(); ++i) {
        const MemberRep& record = rep_.members()[i];
        members.push_back({record.key, record.value, childOwner(i)});
    }
    return members;
}

void JSONNode::setValue(const JSONNode& value, std::string_view key) {
    if (rep_.kind() != RepKind::object) return;
    std::vector<BuiltMember> members = builtMembers();
    auto found = std::find_if(members.begin(), members.end(), [&](const BuiltMember& member) {
        return valueEquals(member.key, key);
    });
    StringRep newKey{key, {}};
    if (found != members.end()) {
        found->value = value.rep_;
        found->owner = value.owner_;
    } else {
        members.push_back({Rep::string(&newKey), value.rep_, value.owner_});
    }
    *this = builtObject(members);
}

void JSONNode::removeValue(std::string_view key) {
    if (rep_.kind() != RepKind::object) return;
    std::vector<BuiltMember> members = builtMembers();
    auto removed = std::erase_if(
        members, [&](const BuiltMember& member) { return valueEquals(member.key, key); });
    if (removed > 0) *this = builtObject(members);
}

bool operator==(const JSONNode& a, const JSONNode& b) {
    return equalTrees(a.rep_, b.rep_);
}

}  // namespace tovo
