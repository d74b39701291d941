#include "core/agents/JSONCText.h"

#include <algorithm>

namespace tovo {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the string literal that opens at `at`.
std::size_t stringEnd(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

// The text with its comments and trailing commas as spaces (line ends kept), so that it is JSON
// at the same offsets, and where the trailing commas were; nothing when a block comment never
// ends.
struct Blanked {
    std::string json;
    std::vector<std::size_t> trailingCommas;
};

std::optional<Blanked> blanked(std::string_view text) {
    Blanked result{std::string(text), {}};
    auto& out = result.json;
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (out[i] != '\n' && out[i] != '\r') out[i] = ' ';
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"') {
            i = stringEnd(text, i);
        } else if (text.substr(i, 2) == "//") {
            const auto end = std::min(text.find('\n', i), text.size());
            blank(i, end);
            i = end;
        } else if (text.substr(i, 2) == "/*") {
            const auto close = text.find("*/", i + 2);
            if (close == std::string_view::npos) return std::nullopt;
            blank(i, close + 2);
            i = close + 2;
        } else {
            ++i;
        }
    }
    for (std::size_t i = 0; i < out.size();) {
        if (out[i] == '"') {
            i = stringEnd(out, i);
            continue;
        }
        if (out[i] == ',') {
            auto next = i + 1;
            while (next < out.size() && isSpace(out[next]))
                ++next;
            if (next < out.size() && (out[next] == '}' || out[next] == ']')) {
                out[i] = ' ';
                result.trailingCommas.push_back(i);
            }
        }
        ++i;
    }
    return result;
}

std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// The end of the JSON value that starts at `at` in a valid JSON text.
std::size_t valueEnd(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    if (text[at] == '"') return stringEnd(text, at);
    if (text[at] != '{' && text[at] != '[') {
        while (at < text.size() && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' &&
               text[at] != ']') {
            ++at;
        }
        return at;
    }
    int depth = 0;
    for (std::size_t i = at; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            i = stringEnd(text, i);
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if ((c == '}' || c == ']') && --depth == 0) return i + 1;
        ++i;
    }
    return text.size();
}

struct Member {
    std::string key;
    std::size_t keyBegin = 0;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

struct ObjectSpan {
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<Member> members;
};

// The object that opens at `open` in a valid JSON text.
ObjectSpan objectAt(std::string_view json, std::size_t open) {
    ObjectSpan object{open, open, {}};
    auto at = skipSpace(json, open + 1);
    while (at < json.size() && json[at] != '}') {
        Member member;
        member.keyBegin = at;
        const auto keyEnd = stringEnd(json, at);
        // Read as the document reads it, escapes and all.
        member.key = JSONDocument::parse(json.substr(at, keyEnd - at)).root.stringValue();
        member.valueBegin = skipSpace(json, skipSpace(json, keyEnd) + 1);
        member.valueEnd = valueEnd(json, member.valueBegin);
        object.members.push_back(member);
        at = skipSpace(json, member.valueEnd);
        if (at < json.size() && json[at] == ',') at = skipSpace(json, at + 1);
    }
    object.close = at;
    return object;
}

// The text and its JSON twin, read again after each splice.
struct Scan {
    explicit Scan(std::string source) : text(std::move(source)) {
        auto twin = blanked(text).value_or(Blanked{text, {}});
        json = std::move(twin.json);
        trailingCommas = std::move(twin.trailingCommas);
        root = objectAt(json, skipSpace(json, 0));
    }

    JSONNode valueOf(const Member& member) const {
        return JSONDocument::parse(std::string_view(json).substr(
                                       member.valueBegin, member.valueEnd - member.valueBegin))
            .root;
    }
    bool isObject(const Member& member) const { return json[member.valueBegin] == '{'; }
    // Whether the text between the offsets is white space only: no comment, no comma.
    bool blankBetween(std::size_t from, std::size_t to) const {
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(to), isSpace);
    }

    std::string text;
    std::string json;
    std::vector<std::size_t> trailingCommas;
    ObjectSpan root;
};

std::optional<std::size_t> lastNamed(const ObjectSpan& object, std::string_view key) {
    for (auto index = object.members.size(); index > 0; --index) {
        if (object.members[index - 1].key == key) return index - 1;
    }
    return std::nullopt;
}

// Where the line that holds `at` begins.
std::size_t lineStart(std::string_view text, std::size_t at) {
    const auto lineEnd = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    return lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
}

// The white space before `at` on its line, when nothing else is there.
std::optional<std::string> indentBefore(std::string_view text, std::size_t at) {
    const auto begin = lineStart(text, at);
    const auto before = text.substr(begin, at - begin);
    if (!std::all_of(before.begin(), before.end(), [](char c) { return c == ' ' || c == '\t'; }))
        return std::nullopt;
    return std::string(before);
}

// The leading white space of the line that holds `at`.
std::string lineIndent(std::string_view text, std::size_t at) {
    const auto begin = lineStart(text, at);
    const auto end = text.find_first_not_of(" \t", begin);
    return std::string(text.substr(begin, std::min(end, at) - begin));
}

// A member written as the file writes its members, its lines after the first indented by
// `indent`; on one line when the file has no indentation unit.
std::string memberText(const JSONDocument& layout, std::string_view key, const JSONNode& value,
                       const std::string& indent) {
    JSONDocument document;
    document.root = value;
    document.indent = layout.indent;
    document.lineEnd = layout.lineEnd;
    document.spaceAfterColon = true;
    document.spaceAfterComma = true;
    auto text = document.serialized();
    std::string indented;
    for (std::size_t at = 0;;) {
        const auto end = text.find(layout.lineEnd, at);
        if (end == std::string::npos) {
            indented.append(text, at);
            break;
        }
        indented.append(text, at, end - at).append(layout.lineEnd).append(indent);
        at = end + layout.lineEnd.size();
    }
    return JSONNode::quoted(key) + ": " + indented;
}

std::string withInserted(const Scan& scan, const JSONDocument& layout, const ObjectSpan& object,
                         std::string_view key, const JSONNode& value) {
    auto text = scan.text;
    if (!object.members.empty()) {
        const auto& last = object.members.back();
        const auto indent = indentBefore(scan.text, last.keyBegin);
        const auto separator = indent && layout.indent ? "," + layout.lineEnd + *indent : ", ";
        return text.insert(last.valueEnd,
                           separator + memberText(layout, key, value, indent.value_or("")));
    }
    if (!layout.indent) {
        return text.insert(object.open + 1, " " + memberText(layout, key, value, "") + " ");
    }
    const auto outer = lineIndent(scan.text, object.open);
    const auto inner = outer + *layout.indent;
    const auto member =
        layout.lineEnd + inner + memberText(layout, key, value, inner) + layout.lineEnd + outer;
    // An empty object's white space is replaced; beside a comment the member goes first.
    if (scan.blankBetween(object.open + 1, object.close)) {
        return text.replace(object.open + 1, object.close - object.open - 1, member);
    }
    return text.insert(object.open + 1, member);
}

// Where a member's text begins when it goes with its line: at the line break before it when
// only white space precedes it on its line.
std::size_t withItsLine(std::string_view text, std::size_t keyBegin) {
    if (!indentBefore(text, keyBegin)) return keyBegin;
    auto begin = lineStart(text, keyBegin);
    if (begin == 0) return keyBegin;
    --begin;
    if (begin > 0 && text[begin - 1] == '\r') --begin;
    return begin;
}

// The text without the member at `index`, with the comma that separated it and, where nothing
// but white space lies between, the space it took, so that adding and removing a member gives the
// text back.
std::string withoutMember(const Scan& scan, const ObjectSpan& object, std::size_t index) {
    auto text = scan.text;
    const auto& member = object.members[index];
    const auto& json = scan.json;
    if (index + 1 < object.members.size()) {
        // The next member takes its place; a comment after its comma stays.
        const auto comma = skipSpace(json, member.valueEnd);
        const auto next = object.members[index + 1].keyBegin;
        if (!scan.blankBetween(member.valueEnd, comma)) {
            text.erase(comma, 1);
            return text.erase(member.keyBegin, member.valueEnd - member.keyBegin);
        }
        auto end = comma + 1;
        if (!scan.blankBetween(end, next)) {
            while (text[end] == ' ' || text[end] == '\t')
                ++end;
        } else {
            end = next;
        }
        return text.erase(member.keyBegin, end - member.keyBegin);
    }
    if (index > 0) {
        // The comma before it goes, and where only white space follows that comma, the line
        // break and indentation too. A trailing comma after it then follows the member before.
        const auto& previous = object.members[index - 1];
        const auto comma = skipSpace(json, previous.valueEnd);
        if (comma == previous.valueEnd && scan.blankBetween(comma + 1, member.keyBegin)) {
            return text.erase(previous.valueEnd, member.valueEnd - previous.valueEnd);
        }
        const auto begin = withItsLine(text, member.keyBegin);
        text.erase(begin, member.valueEnd - begin);
        return text.erase(comma, 1);
    }
    // The only member: a trailing comma after it would be left alone in the object.
    const auto trailing =
        std::find_if(scan.trailingCommas.begin(), scan.trailingCommas.end(),
                     [&](std::size_t at) { return at >= member.valueEnd && at < object.close; });
    if (trailing == scan.trailingCommas.end() &&
        scan.blankBetween(object.open + 1, member.keyBegin) &&
        scan.blankBetween(member.valueEnd, object.close)) {
        return text.erase(object.open + 1, object.close - object.open - 1);
    }
    if (trailing != scan.trailingCommas.end()) text.erase(*trailing, 1);
    const auto begin = withItsLine(text, member.keyBegin);
    return text.erase(begin, member.valueEnd - begin);
}

}  // namespace

std::optional<JSONCText> JSONCText::read(std::string_view text) {
    const auto twin = blanked(text);
    if (!twin || twin->json == text) return std::nullopt;
    try {
        auto document = JSONDocument::parse(twin->json);
        if (!document.root.isObject()) return std::nullopt;
        // The unit is read from the root's first member: the blanked comments are lines of
        // spaces that would mislead the document's own guess.
        const Scan scan{std::string(text)};
        document.indent.reset();
        if (!scan.root.members.empty()) {
            const auto indent = indentBefore(text, scan.root.members.front().keyBegin);
            if (indent && !indent->empty()) document.indent = indent;
        } else if (text.find('\n') != std::string_view::npos) {
            document.indent = "  ";
        }
        return JSONCText(std::string(text), std::move(document));
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

std::string JSONCText::withMember(std::string_view parent, std::string_view key,
                                  const JSONNode& value) const {
    const Scan scan(text_);
    const auto parentIndex = lastNamed(scan.root, parent);
    if (!parentIndex) {
        return withInserted(scan, document_, scan.root, parent,
                            JSONNode::object({JSONNode::Member(std::string(key), value)}));
    }
    const auto& parentMember = scan.root.members[*parentIndex];
    const auto object = objectAt(scan.json, parentMember.valueBegin);
    const auto keyIndex = lastNamed(object, key);
    if (!keyIndex) return withInserted(scan, document_, object, key, value);
    const auto& member = object.members[*keyIndex];
    auto text = text_;
    const auto indent = indentBefore(text_, member.keyBegin).value_or("");
    const auto written = memberText(document_, key, value, indent);
    // Only the value is replaced: the key stays as the user wrote it.
    const auto valueText = written.substr(JSONNode::quoted(key).size() + 2);
    return text.replace(member.valueBegin, member.valueEnd - member.valueBegin, valueText);
}

std::optional<std::string>
JSONCText::withoutMembers(std::string_view parent, std::string_view key,
                          const std::function<bool(const JSONNode&)>& remove) const {
    std::string text = text_;
    std::vector<std::size_t> emptied;  // parents' indexes among the root's members
    for (bool removed = true; removed;) {
        removed = false;
        const Scan scan(text);
        for (std::size_t p = 0; p < scan.root.members.size() && !removed; ++p) {
            const auto& parentMember = scan.root.members[p];
            if (parentMember.key != parent || !scan.isObject(parentMember)) continue;
            const auto object = objectAt(scan.json, parentMember.valueBegin);
            for (std::size_t m = 0; m < object.members.size(); ++m) {
                if (object.members[m].key != key || !remove(scan.valueOf(object.members[m])))
                    continue;
                text = withoutMember(scan, object, m);
                emptied.push_back(p);
                removed = true;
                break;
            }
        }
    }
    if (emptied.empty()) return std::nullopt;
    std::sort(emptied.begin(), emptied.end());
    emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
    // From the last, so that the indexes before it stay.
    for (auto left = emptied.size(); left > 0; --left) {
        const auto index = emptied[left - 1];
        const Scan scan(text);
        const auto& parentMember = scan.root.members[index];
        if (objectAt(scan.json, parentMember.valueBegin).members.empty()) {
            text = withoutMember(scan, scan.root, index);
        }
    }
    return text;
}

}  // namespace tovo
