#include "core/json/JSONDocument.h"

#include "core/json/JSONParser.h"
#include "core/json/JSONStorage.h"
#include "core/json/JSONWriter.h"

namespace tovo {

namespace {

// The leading spaces and tabs of the second non-empty line (two spaces when it has none), or
// absent when the text has fewer than two non-empty lines. A line ends at a line feed, with or
// without a carriage return before it; a lone carriage return ends no line. Only layout bytes
// are looked at, so reading the bytes as UTF-8 with repair first would find the same.
std::optional<std::string> detectIndent(std::string_view text) {
    std::size_t lineStart = 0;
    int nonEmptyLines = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty() && ++nonEmptyLines == 2) {
            std::string_view unit = line.substr(0, line.find_first_not_of(" \t"));
            return unit.empty() ? std::string("  ") : std::string(unit);
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

// The file's line end is the one its first line ends with.
std::string detectLineEnd(std::string_view text) {
    const std::size_t lineFeed = text.find('\n');
    return lineFeed != std::string_view::npos && lineFeed > 0 && text[lineFeed - 1] == '\r' ? "\r\n"
                                                                                            : "\n";
}

struct Spacing {
    bool afterColon = false;
    bool afterComma = false;
};

// Whether the first colon and the first comma outside strings are followed by a space.
Spacing detectSpacing(std::string_view text) {
    Spacing spacing;
    bool colonSeen = false;
    bool commaSeen = false;
    bool inString = false;
    for (std::size_t at = 0; at < text.size() && !(colonSeen && commaSeen); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
            continue;
        }
        const bool spaced = at + 1 < text.size() && text[at + 1] == ' ';
        if (c == '"') {
            inString = true;
        } else if (c == ':' && !colonSeen) {
            colonSeen = true;
            spacing.afterColon = spaced;
        } else if (c == ',' && !commaSeen) {
            commaSeen = true;
            spacing.afterComma = spaced;
        }
    }
    return spacing;
}

// The layout of the file's text, which the writer follows and the parser checks spans against.
json_detail::SourceLayout detectLayout(std::string_view bytes) {
    json_detail::SourceLayout layout;
    layout.indent = detectIndent(bytes);
    layout.lineEnd = detectLineEnd(bytes);
    if (!layout.indent) {
        const Spacing spacing = detectSpacing(bytes);
        layout.spaceAfterColon = spacing.afterColon;
        layout.spaceAfterComma = spacing.afterComma;
    }
    return layout;
}

}  // namespace

JSONDocument JSONDocument::parsedIn(std::shared_ptr<json_detail::Storage> storage,
                                    std::string_view source, json_detail::SourceUse use) {
    storage->isDocument = true;
    storage->sourceLayout = detectLayout(source);
    const json_detail::SourceLayout& layout = storage->sourceLayout;
    json_detail::Rep root = json_detail::parseRoot(source, *storage, use);
    JSONDocument document{JSONNode(storage, root), layout.indent, source.ends_with('\n'),
                          source.size()};
    document.lineEnd = layout.lineEnd;
    document.spaceAfterColon = layout.spaceAfterColon;
    document.spaceAfterComma = layout.spaceAfterComma;
    return document;
}

namespace {

// One storage for the whole tree's records, in blocks that start small and grow by half, so that
// no more than about a third of what is allocated stays unused.
std::shared_ptr<json_detail::Storage> documentStorage(std::size_t sourceSize) {
    return std::make_shared<json_detail::Storage>(sourceSize / 8 + 1024);
}

}  // namespace

JSONDocument JSONDocument::parse(std::string_view bytes) {
    // The scalars' texts are copied, not the layout between them.
    return parsedIn(documentStorage(bytes.size()), bytes, json_detail::SourceUse::copied);
}

JSONDocument JSONDocument::parse(std::shared_ptr<const std::string> bytes) {
    auto storage = documentStorage(bytes->size());
    storage->sharedSource = bytes;
    return parsedIn(std::move(storage), *bytes, json_detail::SourceUse::viewed);
}

std::string JSONDocument::serialized() const {
    std::string out;
    // Written back, a parsed file has about its own size, edited or not: reserving it (with room
    // for an added entry and the final line feed) saves the copies and page faults of a growing
    // text, most of the cost of rewriting a large file.
    out.reserve(sourceSize + sourceSize / 8 + 256);
    json_detail::Layout layout;
    if (indent) layout.indent = *indent;
    layout.lineEnd = lineEnd;
    layout.spaceAfterColon = spaceAfterColon;
    layout.spaceAfterComma = spaceAfterComma;
    json_detail::writeNode(out, root.rep_, layout);
    return out;
}

}  // namespace tovo
