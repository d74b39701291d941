#include "core/agents/TOMLBlock.h"

#include <algorithm>
#include <variant>

#include "core/agents/ConfigEditError.h"
#include "core/agents/TOMLFile.h"

namespace tovo {
namespace {

constexpr std::string_view openingMarker = "# >>> tovo";
constexpr std::string_view closingMarker = "# <<< tovo";
constexpr std::string_view tovoTableHeader = "[mcp_servers.tovo]";
constexpr std::string_view serversTable = "mcp_servers";
constexpr std::string_view serverName = "tovo";
constexpr std::string_view serverArgument = "__mcp";
constexpr std::string_view dataHomeVariable = "XDG_DATA_HOME";

const char* const nameTaken = "another MCP server is already named tovo";
// Removing the block would hand those lines to whatever table comes before it.
const char* const linesJoinTheBlock = "lines outside Tovo's block belong to its table";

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

std::string withoutBlanks(std::string_view line) {
    std::string squeezed;
    for (const char c : line) {
        if (c != ' ' && c != '\t') squeezed += c;
    }
    return squeezed;
}

// A header of one of the tovo table's own sub-tables, which the user may add inside the block.
bool isTovoSubTable(std::string_view line) {
    const auto squeezed = withoutBlanks(line);
    return squeezed.starts_with("[mcp_servers.tovo.") ||
           squeezed.starts_with("[[mcp_servers.tovo.");
}

// The header line of the "tovo" table and, after it, no header of a table but its own.
bool isTovoTable(std::string_view body) {
    const auto headerEnd = body.find('\n');
    if (headerEnd == std::string_view::npos || body.substr(0, headerEnd) != tovoTableHeader) {
        return false;
    }
    const auto rest = body.substr(headerEnd + 1);
    bool anotherTable = false;
    forEachLine(rest, [&](std::size_t begin, std::size_t end) {
        const auto line = rest.substr(begin, end - begin);
        anotherTable = withoutLeadingBlanks(line).starts_with('[') && !isTovoSubTable(line);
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

// A line that sets `key` of the table it is in.
bool setsKey(std::string_view line, std::string_view key) {
    const auto text = withoutLeadingBlanks(line);
    if (!text.starts_with(key)) return false;
    return withoutLeadingBlanks(text.substr(key.size())).starts_with('=');
}

// A TOML basic string, which may hold no control character but as an escape.
std::string quotedString(std::string_view text) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            quoted += "\\\\";
        } else if (c == '"') {
            quoted += "\\\"";
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted.append("\\u00").append(1, hex[byte >> 4]).append(1, hex[byte & 0xF]);
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string commandLine(std::string_view executable) {
    return "command = " + quotedString(executable) + "\n";
}

std::string argumentsLine() {
    return "args = [" + quotedString(serverArgument) + "]\n";
}

std::string environmentValue(std::string_view dataHome) {
    return "{ " + std::string(dataHomeVariable) + " = " + quotedString(dataHome) + " }";
}

std::string environmentLine(std::optional<std::string_view> dataHome) {
    return dataHome ? "env = " + environmentValue(*dataHome) + "\n" : std::string();
}

// A line that hands the server a data folder exactly as Tovo writes it, for any folder: Tovo's
// to replace, where any other "env" is the user's.
bool isEnvironmentLine(std::string_view line) {
    if (!line.starts_with("env = { ")) return false;
    const auto parsed = TOMLFile::parse(std::string(tovoTableHeader) + "\n" + std::string(line));
    const auto* file = std::get_if<TOMLFile>(&parsed);
    const auto server = file != nullptr ? file->server(serversTable, serverName) : std::nullopt;
    if (!server || server->environment.size() != 1) return false;
    const auto& [name, value] = *server->environment.begin();
    return name == dataHomeVariable && environmentLine(value) == std::string(line) + "\n";
}

// Whether the server is handed the data folder, where there is one to hand.
bool handsOver(const TOMLFile::Server& server, std::optional<std::string_view> dataHome) {
    if (!dataHome) return true;
    const auto found = server.environment.find(std::string(dataHomeVariable));
    return found != server.environment.end() && found->second == *dataHome;
}

// The block as connecting writes it now, keeping the lines the user added to it: everything
// but the header, and the command, arguments and data folder of the table itself, which Tovo
// owns.
std::string rewrittenBlock(std::string_view block, std::string_view executable,
                           std::optional<std::string_view> dataHome) {
    std::string kept;
    const auto body = block.substr(openingMarker.size() + 1 + tovoTableHeader.size() + 1);
    bool inSubTable = false;
    forEachLine(body, [&](std::size_t begin, std::size_t end) {
        const auto line = body.substr(begin, end - begin);
        if (line == closingMarker) return true;
        inSubTable = inSubTable || isTovoSubTable(line);
        if (inSubTable ||
            !(setsKey(line, "command") || setsKey(line, "args") || isEnvironmentLine(line))) {
            kept.append(line).append("\n");
        }
        return false;
    });
    std::string text;
    text.append(openingMarker).append("\n").append(tovoTableHeader).append("\n");
    text.append(commandLine(executable)).append(argumentsLine());
    text.append(environmentLine(dataHome)).append(kept);
    return text.append(closingMarker).append("\n");
}

std::string withBlockAtEnd(std::string text, std::string_view block) {
    if (!text.empty()) text += text.ends_with('\n') ? "\n" : "\n\n";
    return text + std::string(block);
}

std::string invalidReason(const TOMLFile::SyntaxError& error) {
    return "not valid TOML at line " + std::to_string(error.line);
}

// Where Tovo cannot write its block, the server as the user can add it by hand.
std::string addByHandReason(const TOMLFile& rest, std::string_view executable,
                            std::optional<std::string_view> dataHome) {
    auto entry =
        "command = " + quotedString(executable) + ", args = [" + quotedString(serverArgument) + "]";
    if (dataHome) entry += ", env = " + environmentValue(*dataHome);
    if (rest.form(serversTable) == TOMLFile::TableForm::inlineTable) {
        return "mcp_servers is an inline table: add tovo = { " + entry + " } to it by hand";
    }
    return "Tovo cannot add its server safely: add [mcp_servers.tovo] with " + entry + " by hand";
}

// The executable of a server entry that Tovo wrote or that was written as Tovo would.
std::optional<std::string> ownCommand(const TOMLFile::Server& server) {
    if (!server.isTable || !server.command || !server.argumentStrings) return std::nullopt;
    const std::string_view command = *server.command;
    const auto slash = command.rfind('/');
    const auto name = slash == std::string_view::npos ? command : command.substr(slash + 1);
    if (name != "tovo" || *server.argumentStrings != std::vector<std::string>{"__mcp"}) {
        return std::nullopt;
    }
    return *server.command;
}

// Whether the text loads, with Tovo's server defined as it should be.
bool loadsWithTovo(const TOMLFile& file, std::string_view executable,
                   std::optional<std::string_view> dataHome) {
    const auto server = file.server(serversTable, serverName);
    return file.form(serversTable) == TOMLFile::TableForm::table && server &&
           ownCommand(*server) == executable && handsOver(*server, dataHome);
}

bool loadsWithTovo(std::string_view text, std::string_view executable,
                   std::optional<std::string_view> dataHome) {
    const auto parsed = TOMLFile::parse(text);
    const auto* file = std::get_if<TOMLFile>(&parsed);
    return file != nullptr && loadsWithTovo(*file, executable, dataHome);
}

// What to set by hand in Tovo's server that the user wrote, or nothing when it is as it
// should be.
std::optional<std::string> handEdits(const TOMLFile::Server& server, std::string_view own,
                                     std::string_view executable,
                                     std::optional<std::string_view> dataHome) {
    std::string edits;
    if (own != executable) edits = "its command to " + quotedString(executable);
    if (!handsOver(server, dataHome)) {
        if (!edits.empty()) edits += " and ";
        edits += "its env to " + environmentValue(*dataHome);
    }
    return edits.empty() ? std::nullopt : std::optional(edits);
}

// What a file holds and, unless it is current or blocked, what connecting makes of it.
struct Analysis {
    Analysis(ConfigState found, std::optional<std::string> connecting = std::nullopt)
        : state(std::move(found)), connected(std::move(connecting)) {}

    ConfigState state;
    std::optional<std::string> connected;
};

Analysis analyse(std::string_view data, std::string_view executable,
                 std::optional<std::string_view> dataHome) {
    const auto parsed = TOMLFile::parse(data);
    if (const auto* error = std::get_if<TOMLFile::SyntaxError>(&parsed)) {
        return {ConfigState::blocked(invalidReason(*error))};
    }
    const auto& file = std::get<TOMLFile>(parsed);
    const auto block = findBlock(data);
    const auto rest = strippingTOMLBlock(data);
    const auto restParsed = TOMLFile::parse(rest);
    const auto* restFile = std::get_if<TOMLFile>(&restParsed);
    if (block) {
        const auto blockText = data.substr(block->begin, block->end - block->begin);
        const auto blockParsed = TOMLFile::parse(blockText);
        const auto* blockFile = std::get_if<TOMLFile>(&blockParsed);
        if (restFile == nullptr || blockFile == nullptr ||
            !file.sameMember(*blockFile, serversTable, serverName)) {
            return {ConfigState::blocked(linesJoinTheBlock)};
        }
    }
    if (const auto server = restFile->server(serversTable, serverName)) {
        const auto own = ownCommand(*server);
        if (!own || block) return {ConfigState::blocked(nameTaken)};
        const auto edits = handEdits(*server, *own, executable, dataHome);
        if (!edits) return {ConfigState::current()};
        return {
            ConfigState::blocked("Tovo's server was added by hand: set " + *edits + " by hand")};
    }

    const auto blockText =
        block ? std::string(data.substr(block->begin, block->end - block->begin)) : std::string();
    const auto wanted = block ? rewrittenBlock(blockText, executable, dataHome)
                              : tomlBlockText(executable, dataHome);
    if (block && blockText == wanted && loadsWithTovo(file, executable, dataHome)) {
        return {ConfigState::current()};
    }
    auto connected = withBlockAtEnd(rest, wanted);
    if (!loadsWithTovo(connected, executable, dataHome)) {
        return {ConfigState::blocked(addByHandReason(*restFile, executable, dataHome))};
    }
    return {block ? ConfigState::stale() : ConfigState::absent(), std::move(connected)};
}

}  // namespace

std::string tomlBlockText(std::string_view executable, std::optional<std::string_view> dataHome) {
    std::string block;
    block.append(openingMarker).append("\n").append(tovoTableHeader).append("\n");
    block.append(commandLine(executable)).append(argumentsLine()).append(environmentLine(dataHome));
    return block.append(closingMarker).append("\n");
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

ConfigState tomlBlockState(const std::optional<std::string>& data, std::string_view executable,
                           std::optional<std::string_view> dataHome) {
    if (!data) return ConfigState::absent();
    return analyse(*data, executable, dataHome).state;
}

std::string installingTOMLBlock(const std::optional<std::string>& data, std::string_view executable,
                                std::optional<std::string_view> dataHome) {
    if (!data) return tomlBlockText(executable, dataHome);
    auto analysis = analyse(*data, executable, dataHome);
    if (analysis.state.isBlocked()) throw ConfigEditError(analysis.state.reason());
    return analysis.connected ? std::move(*analysis.connected) : *data;
}

std::optional<std::string> removingTOMLBlock(const std::optional<std::string>& data) {
    if (!data) return std::nullopt;
    const auto parsed = TOMLFile::parse(*data);
    const auto* file = std::get_if<TOMLFile>(&parsed);
    const auto block = findBlock(*data);
    if (!block) {
        // Tovo's server written by hand, where Tovo cannot take it out as bytes.
        const auto server = file != nullptr ? file->server(serversTable, serverName) : std::nullopt;
        if (server && ownCommand(*server)) {
            throw ConfigEditError("Tovo's server was added by hand: remove it by hand");
        }
        return std::nullopt;
    }
    // In a file that loads, nothing may change but Tovo's server going; one that does not load
    // is the user's to mend, and loses only the block.
    if (file != nullptr) {
        const auto blockParsed = TOMLFile::parse(
            std::string_view(*data).substr(block->begin, block->end - block->begin));
        const auto* blockFile = std::get_if<TOMLFile>(&blockParsed);
        if (blockFile == nullptr || !file->sameMember(*blockFile, serversTable, serverName)) {
            throw ConfigEditError(linesJoinTheBlock);
        }
    }
    return strippingTOMLBlock(*data);
}

}  // namespace tovo
