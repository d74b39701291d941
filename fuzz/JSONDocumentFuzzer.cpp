// Parses arbitrary bytes as a format-preserving JSON document. Whatever parses must write out,
// read back to an equal tree (raw texts included) and write out the same text again, in its own
// layout and in the other one (compact or pretty). Parsed keeping its source, the same document
// must write the same, and exactly what a copy built node by node writes, which has no source
// text to copy from. Only JSONParseError may be thrown; any other
// exception escapes and fails the run, and a broken round trip traps.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/JSONDocument.h"

namespace {

void checkRoundTrip(const tovo::JSONDocument& document) {
    std::string written = document.serialized();
    tovo::JSONDocument again = tovo::JSONDocument::parse(written);  // must not throw
    if (!(again.root == document.root)) __builtin_trap();
    again.indent = document.indent;
    if (again.serialized() != written) __builtin_trap();
}

// The same tree built by the program, so that the writer writes every node token by token.
tovo::JSONNode rebuilt(const tovo::JSONNode& node) {
    if (node.isObject()) {
        std::vector<tovo::JSONNode::Member> members = node.members();
        for (auto& member : members)
            member.value = rebuilt(member.value);
        return tovo::JSONNode::object(members);
    }
    if (node.isArray()) {
        std::vector<tovo::JSONNode> elements = node.elements();
        for (auto& element : elements)
            element = rebuilt(element);
        return tovo::JSONNode::array(elements);
    }
    return node;
}

// Copying a container's source text must write exactly what writing it token by token does.
void checkSourceTextIsWhatTheWriterWrites(const tovo::JSONDocument& document) {
    tovo::JSONDocument copy = document;
    copy.root = rebuilt(document.root);
    if (copy.serialized() != document.serialized()) __builtin_trap();
}

// A copy edited away from the original leaves the original as it was.
void checkEditsStayInTheCopy(const tovo::JSONDocument& document) {
    std::vector<tovo::JSONNode::Member> members = document.root.members();
    if (members.empty()) return;
    std::string before = document.serialized();
    tovo::JSONNode copy = document.root;
    copy.removeValue(members.front().key);
    if (copy.value(members.front().key).has_value()) __builtin_trap();
    copy.setValue(tovo::JSONNode::string(members.back().key), "fuzz");
    if (document.serialized() != before) __builtin_trap();
    if (!(document.root.value(members.front().key) == members.front().value)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<tovo::JSONDocument> document;
    try {
        document = tovo::JSONDocument::parse(bytes);
    } catch (const tovo::JSONParseError& error) {
        if (error.message.find(" at byte ") == std::string::npos) __builtin_trap();
        return 0;
    }
    checkRoundTrip(*document);
    tovo::JSONDocument otherLayout = *document;
    otherLayout.indent = document->indent ? std::nullopt : std::optional<std::string>("\t");
    checkRoundTrip(otherLayout);
    checkEditsStayInTheCopy(*document);

    // Parsed keeping its source, the document is the same and writes the same.
    const auto viewed = tovo::JSONDocument::parse(std::make_shared<const std::string>(bytes));
    if (!(viewed == *document) || viewed.serialized() != document->serialized()) __builtin_trap();
    checkSourceTextIsWhatTheWriterWrites(viewed);
    tovo::JSONDocument viewedOtherLayout = viewed;
    viewedOtherLayout.indent = otherLayout.indent;
    checkSourceTextIsWhatTheWriterWrites(viewedOtherLayout);
    checkEditsStayInTheCopy(viewed);
    return 0;
}
