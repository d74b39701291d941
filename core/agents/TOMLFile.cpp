#include "core/agents/TOMLFile.h"

#include <toml++/toml.h>

namespace tovo {

struct TOMLFile::Root {
    toml::table table;
};

std::variant<TOMLFile, TOMLFile::SyntaxError> TOMLFile::parse(std::string_view text) {
    try {
        auto root = std::make_shared<Root>();
        root->table = toml::parse(text);
        return TOMLFile(std::move(root));
    } catch (const toml::parse_error& error) {
        return SyntaxError{static_cast<std::size_t>(error.source().begin.line)};
    }
}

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
    if (entry == nullptr) return server;
    server.isTable = true;
    if (const auto* command = entry->get_as<std::string>("command"))
        server.command = command->get();
    if (const auto* args = entry->get_as<toml::array>("args")) {
        server.argumentStrings.emplace();
        for (const auto& element : *args) {
            if (const auto* text = element.as_string())
                server.argumentStrings->push_back(text->get());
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
    if (mine == nullptr || theirs == nullptr) return mine == theirs;
    const auto* myTable = mine->as_table();
    const auto* theirTable = theirs->as_table();
    if (myTable == nullptr || theirTable == nullptr) return false;
    return *myTable == *theirTable;
}

}  // namespace tovo
