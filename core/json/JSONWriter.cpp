#include "core/json/JSONWriter.h"

#include <cstdio>
#include <vector>

#include "core/json/JSONString.h"

namespace tovo::json_detail {
namespace {

class Writer {
public:
    Writer(std::string& out, const Layout& layout)
        : out_(out), indent_(layout.indent),
          colon_(layout.indent || layout.spaceAfterColon ? ": " : ":"),
          comma_(!layout.indent && layout.spaceAfterComma ? ", " : ","), lineEnd_(layout.lineEnd),
          lineStart_(layout.lineEnd) {}

    // With a stack of open containers instead of recursion, so that no tree can overflow the
    // thread's stack: the program may build trees deeper than the parser accepts.
    void write(const Rep& root) {
        if (!open(root, 0)) return;
        std::vector<Frame> stack{{&root, 0}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Rep& node = *frame.node;
            std::size_t childDepth = stack.size();
            if (frame.next == node.size()) {
                lineBreak(childDepth - 1);
                out_ += node.kind() == RepKind::object ? '}' : ']';
                stack.pop_back();
                continue;
            }
            if (frame.next > 0) out_ += comma_;
            lineBreak(childDepth);
            const Rep* child = nullptr;
            if (node.kind() == RepKind::object) {
                const MemberRep& member = node.members()[frame.next];
                writeString(member.key);
                out_ += colon_;
                child = &member.value;
            } else {
                child = &node.elements()[frame.next];
            }
            ++frame.next;
            if (open(*child, childDepth)) stack.push_back({child, 0});
        }
    }

private:
    struct Frame {
        const Rep* node;
        std::size_t next;  // the child to write next
    };

    // Writes a scalar, an empty container or a container that keeps its source text whole and
    // returns false; writes the opening bracket of any other container and returns true.
    bool open(const Rep& node, std::size_t depth) {
        if (const SourceSpan* span = node.sourceSpan();
            span != nullptr && span->depth == depth && writesAs(*span->layout)) {
            out_ += span->text;
            return false;
        }
        switch (node.kind()) {
        case RepKind::object:
            out_ += node.size() == 0 ? "{}" : "{";
            return node.size() != 0;
        case RepKind::array:
            out_ += node.size() == 0 ? "[]" : "[";
            return node.size() != 0;
        case RepKind::literal:
            out_ += node.text();
            return false;
        case RepKind::plainString:
        case RepKind::escapedString:
        case RepKind::string:
            writeString(node);
            return false;
        }
        return false;
    }

    // A string keeps its source text; one the program built is quoted.
    void writeString(const Rep& node) {
        std::string_view raw = rawText(node);
        if (hasRaw(raw)) {
            out_ += raw;
        } else {
            appendQuoted(out_, node.stringRep().value);
        }
    }

    // Whether this writer writes what a source in `layout` holds, byte for byte.
    bool writesAs(const SourceLayout& layout) {
        if (&layout != checkedLayout_) {
            checkedLayout_ = &layout;
            checkedLayoutMatches_ =
                indent_ ? layout.indent && *layout.indent == *indent_ && layout.lineEnd == lineEnd_
                        : !layout.indent && colon_ == (layout.spaceAfterColon ? ": " : ":") &&
                              comma_ == (layout.spaceAfterComma ? ", " : ",");
        }
        return checkedLayoutMatches_;
    }

    // In pretty mode, a line end and the indentation unit `depth` times.
    void lineBreak(std::size_t depth) {
        if (!indent_) return;
        std::size_t length = lineEnd_.size() + depth * indent_->size();
        while (lineStart_.size() < length)
            lineStart_ += *indent_;
        out_.append(lineStart_, 0, length);
    }

    std::string& out_;
    std::optional<std::string_view> indent_;
    std::string_view colon_;
    std::string_view comma_;
    std::string_view lineEnd_;
    std::string lineStart_;  // a line end and the unit repeated; each line takes a prefix
    const SourceLayout* checkedLayout_ = nullptr;
    bool checkedLayoutMatches_ = false;
};

}  // namespace

void writeNode(std::string& out, const Rep& root, const Layout& layout) {
    Writer(out, layout).write(root);
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;  // the slash and every byte of a non-ASCII character stay as they are
            }
        }
    }
    out += '"';
}

}  // namespace tovo::json_detail
