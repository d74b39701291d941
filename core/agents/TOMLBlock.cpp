#include "core/agents/TOMLBlock.h"

#include <algorithm>

#include "core/agents/ConfigEditError.h"

namespace tovo {
namespace {

constexpr std::string_view openingMarker = "# >>> tovo";
constexpr std::string_view closingMarker = "# <<< tovo";
constexpr std::string_view tovoTableHeader = "[mcp_servers.tovo]";

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Calls visit(begin, end) for each line, end excluding its line feed; stops when visit is true.
template <typename Visit> void forEachLine(std::string_view text, Visit visit) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto end = std::min(text.find('\n', begin), text.size());
        if (visit(begin, end)) return;
        begin = end + 1;
    }
}

std::string_view withoutLeadingBlanks(std::string_view line) {
    const auto start = line.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

// The header line of the "tovo" table and nothing after it that starts another table.
bool isTovoTable(std::string_view body) {
    const auto headerEnd = body.find('\n');
    if (headerEnd == std::string_view::npos || body.substr(0, headerEnd) != tovoTableHeader) {
        return false;
    }
    const auto rest = body.substr(headerEnd + 1);
    bool anotherTable = false;
    forEachLine(rest, [&](std::size_t begin, std::size_t end) {
        anotherTable = withoutLeadingBlanks(rest.substr(begin, end - begin)).starts_with('[');
        return anotherTable;
    });
    return !anotherTable;
}

// The block from its opening marker through the line feed after its closing marker, if any.
std::optional<Span> findBlock(std::string_view text) {
    std::optional<std::size_t> opening;  // start of the latest opening marker line
    std::optional<Span> block;
    forEachLine(text, [&](std::size_t begin, std::size_t end) {
        const auto line = text.substr(begin, end - begin);
        if (line == openingMarker && end < text.size()) {
            opening = begin;
        } else if (line == closingMarker) {
            if (opening) {
                const auto bodyBegin = *opening + openingMarker.size() + 1;
                if (isTovoTable(text.substr(bodyBegin, begin - bodyBegin))) {
                    block = Span{*opening, std::min(end + 1, text.size())};
                    return true;
                }
            }
            opening.reset();
        }
        return false;
    });
    return block;
}

bool holdsAnotherTovoServer(std::string_view text) {
    bool found = false;
    forEachLine(text, [&](std::size_t begin, std::size_t end) {
        std::string squeezed;
        for (const char c : text.substr(begin, end - begin)) {
            if (c != ' ' && c != '\t') squeezed += c;
        }
        found = squeezed.starts_with("[mcp_servers.tovo]") ||
                squeezed.starts_with("[mcp_servers.\"tovo\"]") ||
                squeezed.starts_with("[mcp_servers.tovo.");
        return found;
    });
    return found;
}

}  // namespace

std::string tomlBlockText(std::string_view executable) {
    std::string command;
    for (const char c : executable) {
        if (c == '\\')
            command += "\\\\";
        else if (c == '"')
            command += "\\\"";
        else
            command += c;
    }
    std::string block;
    block.append(openingMarker).append("\n[mcp_servers.").append("tovo").append("]\ncommand = \"");
    block.append(command).append("\"\nargs = [\"").append("__mcp").append("\"]\n");
    block.append(closingMarker).append("\n");
    return block;
}

std::string strippingTOMLBlock(std::string_view text) {
    const auto block = findBlock(text);
    if (!block) return std::string(text);
    auto begin = block->begin;
    // Take the empty line that connecting put before the block.
    if (text.substr(0, begin).ends_with("\n\n")) --begin;
    std::string rest(text.substr(0, begin));
    rest.append(text.substr(block->end));
    return rest;
}

ConfigState tomlBlockState(const std::optional<std::string>& data, std::string_view executable) {
    if (!data) return ConfigState::absent();
    const auto rest = strippingTOMLBlock(*data);
    if (holdsAnotherTovoServer(rest)) {
        return ConfigState::blocked("another MCP server is already named tovo");
    }
    const auto block = findBlock(*data);
    if (!block) return ConfigState::absent();
    const auto found = std::string_view(*data).substr(block->begin, block->end - block->begin);
    return found == tomlBlockText(executable) ? ConfigState::current() : ConfigState::stale();
}

std::string installingTOMLBlock(const std::optional<std::string>& data,
                                std::string_view executable) {
    const auto state = tomlBlockState(data, executable);
    if (state.kind() == ConfigState::Kind::current && data) return *data;
    if (state.isBlocked()) throw ConfigEditError(state.reason());
    auto text = strippingTOMLBlock(data.value_or(std::string{}));
    if (!text.empty()) text += text.ends_with('\n') ? "\n" : "\n\n";
    return text + tomlBlockText(executable);
}

std::optional<std::string> removingTOMLBlock(const std::optional<std::string>& data) {
    if (!data || !findBlock(*data)) return std::nullopt;
    return strippingTOMLBlock(*data);
}

}  // namespace tovo
