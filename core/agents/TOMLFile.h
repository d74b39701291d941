#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovo {

// A TOML file as the agent that reads it sees it: Tovo edits TOML as bytes, and asks this
// reading whether the bytes before and after an edit still load, and what they define.
class TOMLFile {
public:
    struct SyntaxError {
        std::size_t line = 0;
    };

    // How the file defines a table of servers such as "mcp_servers".
    enum class TableForm { none, table, inlineTable, other };

    // One server as defined: its "command" when that is a string, the strings of its "args"
    // (other elements are skipped), nothing when "args" is not an array, and the string members
    // of its "env" table.
    struct Server {
        bool isTable = false;
        std::optional<std::string> command;
        std::optional<std::vector<std::string>> argumentStrings;
        std::map<std::string, std::string> environment;
    };

    static std::variant<TOMLFile, SyntaxError> parse(std::string_view text);

    TableForm form(std::string_view table) const;
    // The member `name` of the table `table`, in whatever form it was written; nothing when
    // there is none.
    std::optional<Server> server(std::string_view table, std::string_view name) const;
    // Whether both files define the member `name` of `table` alike, both defining nothing
    // counting as alike.
    bool sameMember(const TOMLFile& other, std::string_view table, std::string_view name) const;

private:
    struct Root;
    explicit TOMLFile(std::shared_ptr<const Root> root) : root_(std::move(root)) {}

    std::shared_ptr<const Root> root_;
};

}  // namespace tovo
