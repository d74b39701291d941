#include "core/json/JSONDocument.h"

#include "core/json/JSONParser.h"
#include "core/json/JSONStorage.h"
#include "core/json/JSONWriter.h"

namespace tovo {

namespace {

// A line ends at a line feed that does not follow a carriage return: a carriage return and line
// feed pair counts as one line end, never as an end and an empty line.
bool endsLine(std::string_view text, std::size_t lineFeed) {
    return lineFeed == 0 || text[lineFeed - 1] != '\r';
}

// The leading spaces and tabs of the second non-empty line (two spaces when it has none), or
// absent when the text has fewer than two non-empty lines. Only layout bytes are looked at, so
// reading the bytes as UTF-8 with repair first would find the same.
std::optional<std::string> detectIndent(std::string_view text) {
    std::size_t lineStart = 0;
    int nonEmptyLines = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        while (lineEnd != std::string_view::npos && !endsLine(text, lineEnd)) {
            lineEnd = text.find('\n', lineEnd + 1);
        }
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        if (lineEnd > lineStart && ++nonEmptyLines == 2) {
            std::string_view line = text.substr(lineStart, lineEnd - lineStart);
            std::string_view unit = line.substr(0, line.find_first_not_of(" \t"));
            return unit.empty() ? std::string("  ") : std::string(unit);
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

bool endsWithLineFeed(std::string_view text) {
    return !text.empty() && text.back() == '\n' && endsLine(text, text.size() - 1);
}

}  // namespace

JSONDocument JSONDocument::parse(std::string_view bytes) {
    // One storage for the whole tree: the scalars' texts (not the layout between them) and the
    // records, in blocks that start small and grow by half, so that no more than about a third
    // of what is allocated stays unused.
    auto storage = std::make_shared<json_detail::Storage>(bytes.size() / 8 + 1024);
    storage->isDocument = true;
    json_detail::Rep root = json_detail::parseRoot(bytes, *storage);
    return {JSONNode(std::move(storage), root), detectIndent(bytes), endsWithLineFeed(bytes),
            bytes.size()};
}

std::string JSONDocument::serialized() const {
    std::string out;
    // Written back, a parsed file has about its own size, edited or not: reserving it (with room
    // for an added entry and the final line feed) saves the copies and page faults of a growing
    // text, most of the cost of rewriting a large file.
    out.reserve(sourceSize + sourceSize / 8 + 256);
    std::optional<std::string_view> unit;
    if (indent) unit = *indent;
    json_detail::writeNode(out, root.rep_, unit);
    return out;
}

}  // namespace tovo
