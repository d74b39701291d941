#include "core/agents/TOMLFile.h"

#include <toml++/toml.h>

namespace tovo {

namespace {

// Debian's toml++ (3.3) reaches an unreachable point when it asks whether a code point of
// these ranges is white space, so those code points are handed to it as private-use ones of
// plane 15, which it treats alike everywhere, and given back in the strings read from it.
struct Shield {
    char32_t first;
    char32_t last;
    char32_t standIn;
};
constexpr Shield shields[] = {{0xA1, 0x499, 0xF0000},
                              {0x2C5E, 0x2FFF, 0xF0400},
                              {0x3001, 0x3057, 0xF0800},
                              {0xFB26, 0xFEFE, 0xF0C00}};

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// The code point of a well-formed sequence of `length` bytes at `at`, or nothing.
std::optional<char32_t> decoded(std::string_view text, std::size_t at, std::size_t length) {
    if (at + length > text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 starts as 3 and ends as 3 << 6 | 0x29 = 0xE9.
    char32_t c = byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // An overlong form stays as it is, for the parser to refuse.
    constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 AF gives 0x2F, below the 0x80 that two bytes must reach, so it yields nothing.
    if (c < shortest[length]) return std::nullopt;
    return c;
}

// Continuation bytes and invalid leads count as 1, like ASCII, which makes mapped copy them
// unchanged.
std::size_t sequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Each code point the mapping takes, replaced by its image; all other bytes as they are.
template <typename Mapping> std::string mapped(std::string_view text, Mapping mapping) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto length = sequenceLength(static_cast<unsigned char>(text[at]));
        const auto c = length > 1 ? decoded(text, at, length) : std::nullopt;
        const auto image = c ? mapping(*c) : std::nullopt;
        if (image) {
            appendUTF8(out, *image);
        } else {
            out.append(text.substr(at, c ? length : 1));
        }
        // After a sequence that failed to decode, only one byte is skipped, so a valid character
        // right behind a broken lead is still found.
        at += c ? length : 1;
    }
    return out;
}

std::string shielded(std::string_view text) {
    return mapped(text, [](char32_t c) -> std::optional<char32_t> {
        for (const auto& shield : shields) {
            if (c >= shield.first && c <= shield.last) return shield.standIn + (c - shield.first);
        }
        return std::nullopt;
    });
}

std::string unshielded(std::string_view text) {
    return mapped(text, [](char32_t c) -> std::optional<char32_t> {
        for (const auto& shield : shields) {
            if (c >= shield.standIn && c <= shield.standIn + (shield.last - shield.first))
                return shield.first + (c - shield.standIn);
        }
        return std::nullopt;
    });
}

}  // namespace

struct TOMLFile::Root {
    toml::table table;
};

std::variant<TOMLFile, TOMLFile::SyntaxError> TOMLFile::parse(std::string_view text) {
    try {
        auto root = std::make_shared<Root>();
        root->table = toml::parse(shielded(text));
        return TOMLFile(std::move(root));
    } catch (const toml::parse_error& error) {
        // Shielding adds and removes no line feeds, so this line number holds for the caller's
        // text too.
        return SyntaxError{static_cast<std::size_t>(error.source().begin.line)};
    }
}

// A lone [mcp_servers.tovo] header already makes mcp_servers a table; mcp_servers = {} is
// inlineTable, and [[mcp_servers]], being an array, is other.
TOMLFile::TableForm TOMLFile::form(std::string_view table) const {
    const auto* node = root_->table.get(table);
    if (node == nullptr) return TableForm::none;
    const auto* asTable = node->as_table();
    if (asTable == nullptr) return TableForm::other;
    return asTable->is_inline() ? TableForm::inlineTable : TableForm::table;
}

std::optional<TOMLFile::Server> TOMLFile::server(std::string_view table,
                                                 std::string_view name) const {
    const auto* servers = root_->table.get_as<toml::table>(table);
    if (servers == nullptr) return std::nullopt;
    const auto* node = servers->get(name);
    if (node == nullptr) return std::nullopt;
    Server server;
    const auto* entry = node->as_table();
    // A value such as tovo = 1 gives an empty Server with isTable false, which keeps a taken name
    // apart from a free one.
    if (entry == nullptr) return server;
    server.isTable = true;
    if (const auto* command = entry->get_as<std::string>("command"))
        server.command = unshielded(command->get());
    if (const auto* args = entry->get_as<toml::array>("args")) {
        // Set before the loop so that args = [] gives an empty list rather than nothing.
        server.argumentStrings.emplace();
        for (const auto& element : *args) {
            if (const auto* text = element.as_string())
                server.argumentStrings->push_back(unshielded(text->get()));
        }
    }
    if (const auto* environment = entry->get_as<toml::table>("env")) {
        for (const auto& [key, value] : *environment) {
            if (const auto* text = value.as_string())
                server.environment.emplace(unshielded(key.str()), unshielded(text->get()));
        }
    }
    return server;
}

bool TOMLFile::sameMember(const TOMLFile& other, std::string_view table,
                          std::string_view name) const {
    const auto member = [&](const TOMLFile& file) -> const toml::node* {
        const auto* servers = file.root_->table.get_as<toml::table>(table);
        return servers != nullptr ? servers->get(name) : nullptr;
    };
    const auto* mine = member(*this);
    const auto* theirs = member(other);
    // With a side missing, the pointers are equal only when both are null.
    if (mine == nullptr || theirs == nullptr) return mine == theirs;
    const auto* myTable = mine->as_table();
    const auto* theirTable = theirs->as_table();
    if (myTable == nullptr || theirTable == nullptr) return false;
    return *myTable == *theirTable;
}

}  // namespace tovo
