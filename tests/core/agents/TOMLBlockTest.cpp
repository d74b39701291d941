/*
 * Checks how Tovo's server is kept in a TOML file as a block between two marker lines.
 * tomlBlockText builds the block, tomlBlockState classifies a file, installingTOMLBlock returns
 * the text with an up-to-date block, and removingTOMLBlock returns it without one, or std::nullopt
 * if there was none. The state governs the edits: a blocked file makes installing throw, and
 * installed text has to read back as current. State and install must be given the same executable
 * and data folder, since a block written for other values is stale.
 */
#include "core/agents/TOMLBlock.h"

#include <gtest/gtest.h>

#include "core/agents/ConfigEditError.h"
#include "core/agents/TOMLFile.h"

namespace tovo {
namespace {

constexpr std::string_view executable = "/opt/tovo/bin/tovo";

// The default path gives the block that counts as current; a path such as /old/tovo gives one that
// is Tovo's but stale.
std::string block(std::string_view path = executable) {
    return tomlBlockText(path);
}

TEST(TOMLBlock, BlockTextIsFiveLines) {
    EXPECT_EQ(block(), "# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/opt/tovo/bin/tovo\"\n"
                       "args = [\"__mcp\"]\n# <<< tovo\n");
    // The path becomes a TOML basic string, so each quote and backslash in it gets a backslash in
    // front. Without that, the first quote in the path would end the string early.
    EXPECT_EQ(block(R"(/a "b"\c/tovo)"),
              "# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/a \\\"b\\\"\\\\c/tovo\"\n"
              "args = [\"__mcp\"]\n# <<< tovo\n");
}

TEST(TOMLBlock, States) {
    // Differs from block() in the path alone, which is enough to make it stale.
    const std::string edited = "# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/old/tovo\"\n"
                               "args = [\"__mcp\"]\n# <<< tovo\n";
    struct Case {
        const char* name;
        std::optional<std::string> data;
        ConfigState state;
    };
    const auto taken = ConfigState::blocked("another MCP server is already named tovo");
    const std::vector<Case> cases = {
        {"no file", std::nullopt, ConfigState::absent()},
        {"empty", "", ConfigState::absent()},
        {"other settings", "model = \"o3\"\n", ConfigState::absent()},
        {"current block", "model = \"o3\"\n\n" + block(), ConfigState::current()},
        {"block edited by hand", "model = \"o3\"\n\n" + edited, ConfigState::stale()},
        {"block without final line feed", block().substr(0, block().size() - 1),
         ConfigState::stale()},
        {"foreign table with spaces", "[ mcp_servers . tovo ]\ncommand = \"x\"\n", taken},
        {"foreign quoted table", "[mcp_servers.\"tovo\"]\n", taken},
        {"foreign sub-table", "\t[mcp_servers.tovo.env]\nA = \"1\"\n", taken},
        {"foreign table beside Tovo's block", block() + "[mcp_servers.tovo]\n",
         ConfigState::blocked("not valid TOML at line 6")},
        {"similar name", "[mcp_servers.tovo-extra]\ncommand = \"x\"\n", ConfigState::absent()},
        {"opening marker without line feed", "# >>> tovo", ConfigState::absent()},
        {"opening marker without closing marker", "# >>> tovo\nmodel = \"o3\"\n",
         ConfigState::absent()},
        // No block, but the server as Tovo writes it.
        {"markers inside other lines", "x = 1 # >>> tovo\n" + block().substr(11),
         ConfigState::current()},
        {"not TOML", "a = \n", ConfigState::blocked("not valid TOML at line 1")},
        {"a table declared twice", "[x]\na = 1\n\n[x]\nb = 2\n",
         ConfigState::blocked("not valid TOML at line 4")},
        {"bytes that are not UTF-8", std::string("bad = \"\xff\xfe\x80\"\n"),
         ConfigState::blocked("not valid TOML at line 1")},
        {"block holding another table",
         "# >>> tovo\n[mcp_servers.tovo]\n[profiles.x]\n# <<< tovo\n", taken},
    };
    for (const auto& [name, data, state] : cases) {
        EXPECT_EQ(tomlBlockState(data, executable), state) << name;
    }
}

// The "tovo" server in every form TOML allows. Tovo's own (its executable, "__mcp") is
// connected; an older copy's cannot be replaced as bytes; anyone else's blocks. Appending a
// second "tovo" table to any of them would leave a file the agent cannot load.
TEST(TOMLBlock, KnowsTheServerInEveryForm) {
    // Each form needs the placeholder "C" once, quotes included, for the loop below to put a
    // command in its place.
    const std::vector<std::string> forms = {
        "mcp_servers = { tovo = { command = \"C\", args = [\"__mcp\"] } }\n",
        "mcp_servers = { context7 = { command = \"npx\" }, tovo = { command = \"C\", "
        "args = [\"__mcp\"] } }\n",
        "[mcp_servers]\ntovo = { command = \"C\", args = [\"__mcp\"] }\n",
        "[mcp_servers.'tovo']\ncommand = \"C\"\nargs = [\"__mcp\"]\n",
        "[mcp_servers.\"tovo\"]\ncommand = \"C\"\nargs = [\"__mcp\"]\n",
        "[ mcp_servers . \"tovo\" ]  # mine\ncommand = \"C\"\nargs = [ \"__mcp\" ]\n",
        "mcp_servers.tovo.command = \"C\"\nmcp_servers.tovo.args = [\"__mcp\"]\n",
        "[mcp_servers]\n\"tovo\".command = \"C\"\ntovo . args = [\"__mcp\"]\n",
        "model = \"o3\"\n\n[mcp_servers.tovo]\ncommand = \"C\"\nargs = [\"__mcp\"]\n",
    };
    struct Case {
        std::string command;
        ConfigState state;
    };
    // Only the command differs from row to row, and with it who owns the server. An old copy is
    // blocked here and not stale, because stale promises that a connect can mend the file.
    const std::vector<Case> cases = {
        {std::string(executable), ConfigState::current()},
        {"/usr/bin/other", ConfigState::blocked("another MCP server is already named tovo")},
        {"/old/tovo", ConfigState::blocked("Tovo's server was added by hand: set its command to "
                                           "\"/opt/tovo/bin/tovo\" by hand")},
    };
    for (const auto& form : forms) {
        for (const auto& [command, state] : cases) {
            auto file = form;
            // Swaps three characters, the letter and its quotes. The result of find is not
            // checked, so a form without the placeholder would make replace throw
            // std::out_of_range.
            file.replace(file.find("\"C\""), 3, "\"" + command + "\"");
            EXPECT_EQ(tomlBlockState(file, executable), state) << file;
            if (state == ConfigState::current()) {
                // Without markers a current server is left exactly as it is by installing.
                // Removing throws and does not answer std::nullopt, which would tell the caller
                // that nothing of Tovo's was there.
                EXPECT_EQ(installingTOMLBlock(file, executable), file);
                EXPECT_THROW(removingTOMLBlock(file), ConfigEditError) << file;
            } else {
                EXPECT_THROW(installingTOMLBlock(file, executable), ConfigEditError) << file;
            }
        }
    }
}

// Where Tovo's block cannot go, the reason says what to add by hand, and nothing is written.
TEST(TOMLBlock, BlocksWhereItsTableCannotBeAdded) {
    // The general advice, for files where no more exact one fits. An inline table gets its own
    // wording, because there the server has to go inside the braces.
    const std::string byHand =
        "Tovo cannot add its server safely: add [mcp_servers.tovo] with command = "
        "\"/opt/tovo/bin/tovo\", args = [\"__mcp\"] by hand";
    struct Case {
        std::string file;
        std::string reason;
    };
    // TOML closes an inline table at its brace, so a later [mcp_servers.tovo] may not extend it,
    // not even an empty one. A string cannot hold a table at all, and a header after
    // [[mcp_servers]] would belong to the last element of that array instead of a table of
    // servers.
    const std::vector<Case> cases = {
        {"mcp_servers = { context7 = { command = \"npx\" } }\n",
         "mcp_servers is an inline table: add tovo = { command = \"/opt/tovo/bin/tovo\", "
         "args = [\"__mcp\"] } to it by hand"},
        {"mcp_servers = {}\n[profiles.x]\nmodel = \"o3\"\n",
         "mcp_servers is an inline table: add tovo = { command = \"/opt/tovo/bin/tovo\", "
         "args = [\"__mcp\"] } to it by hand"},
        {"mcp_servers = \"none\"\n", byHand},
        {"[[mcp_servers]]\nname = \"context7\"\n", byHand},
        // A block that the user's own lines inside it would make unreadable.
        {"# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/old/tovo\"\nargs = [\n  \"__mcp\",\n]\n"
         "# <<< tovo\n",
         byHand},
    };
    for (const auto& [file, reason] : cases) {
        EXPECT_EQ(tomlBlockState(file, executable), ConfigState::blocked(reason)) << file;
        // The reason has to be the one that the state gave, which EXPECT_THROW could not check.
        // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining files are still
        // tried.
        try {
            installingTOMLBlock(file, executable);
            ADD_FAILURE() << "installed into " << file;
        } catch (const ConfigEditError& error) {
            EXPECT_EQ(error.reason, reason);
        }
    }
}

// Lines after the closing marker belong to Tovo's table: taking the block out would move them
// into the table before it, so neither connect nor disconnect touches the file.
TEST(TOMLBlock, LinesAfterTheBlockInItsTableBlock) {
    const auto reason = "lines outside Tovo's block belong to its table";
    // In the first file model belongs to [mcp_servers.tovo], and without the block it would become
    // a top-level key beside a. In the second the env table would stay behind and by itself still
    // declare a server named tovo.
    for (const auto& file : {"a = 1\n\n" + block() + "model = \"o3\"\n",
                             block() + "[mcp_servers.tovo.env]\nA = \"1\"\n"}) {
        EXPECT_EQ(tomlBlockState(file, executable), ConfigState::blocked(reason)) << file;
        EXPECT_THROW(installingTOMLBlock(file, executable), ConfigEditError);
        EXPECT_THROW(removingTOMLBlock(file), ConfigEditError);
    }
    // After another table the same lines are that table's, and the block comes out.
    const auto file = "a = 1\n\n" + block() + "[profiles.x]\nmodel = \"o3\"\n";
    // The empty line before the block counts as its separator and goes with it, so a = 1 is
    // followed directly by [profiles.x].
    EXPECT_EQ(removingTOMLBlock(file), "a = 1\n[profiles.x]\nmodel = \"o3\"\n");
}

// The user's own settings of Tovo's server inside the block survive a reconnect that mends it.
TEST(TOMLBlock, ReconnectKeepsLinesAddedInsideTheBlock) {
    // The command under [mcp_servers.tovo.env] is a variable in another table. It must survive,
    // although its key is the same as the one Tovo rewrites.
    const std::string added = "startup_timeout_sec = 20\n# why\n\n[mcp_servers.tovo.env]\n"
                              "command = \"not Tovo's\"\n";
    // Byte 25 is the one after the first line feed of added, so the old command lands between the
    // user's lines. The odd spacing in args=[ and in command  = shows that Tovo's lines are known
    // by their key and not by their exact text.
    const std::string edited = "# >>> tovo\n[mcp_servers.tovo]\nargs=[\"__mcp\"]\n" +
                               added.substr(0, 25) + "command  = \"/old/tovo\"\n" +
                               added.substr(25) + "# <<< tovo\n";
    const std::string file = "model = \"o3\"\n\n" + edited;
    // Tovo's two lines come back in their usual form and order right below the header, and the
    // user's lines follow in the order they had.
    const std::string mended = "model = \"o3\"\n\n# >>> tovo\n[mcp_servers.tovo]\n"
                               "command = \"/opt/tovo/bin/tovo\"\nargs = [\"__mcp\"]\n" +
                               added + "# <<< tovo\n";
    EXPECT_EQ(tomlBlockState(file, executable), ConfigState::stale());
    EXPECT_EQ(installingTOMLBlock(file, executable), mended);
    EXPECT_EQ(tomlBlockState(mended, executable), ConfigState::current());
    EXPECT_EQ(installingTOMLBlock(mended, executable), mended);
    // Disconnecting takes the whole block, including what the user added inside it.
    EXPECT_EQ(removingTOMLBlock(mended), "model = \"o3\"\n");
}

// Codex starts its servers without the user's environment: a data folder moved by XDG_DATA_HOME
// is written into the server's "env", as a TOML string the agent reads back exactly.
TEST(TOMLBlock, HandsTheServerTheDataFolder) {
    struct Case {
        const char* name;
        std::string dataHome;
        std::string written;  // the "env" line
    };
    const std::vector<Case> cases = {
        {"plain", "/home/ada/data", "env = { XDG_DATA_HOME = \"/home/ada/data\" }\n"},
        {"quotes and backslashes", R"(/srv/"x"\y)",
         "env = { XDG_DATA_HOME = \"/srv/\\\"x\\\"\\\\y\" }\n"},
        {"not ASCII", "/home/jos\u00e9/\u65e5\u672c/\u2c5e",
         "env = { XDG_DATA_HOME = \"/home/jos\u00e9/\u65e5\u672c/\u2c5e\" }\n"},
        {"control characters",
         "/d\ta\nt\x01"
         "a\x7f",
         "env = { XDG_DATA_HOME = \"/d\\ta\\nt\\u0001a\\u007F\" }\n"},
    };
    for (const auto& [name, dataHome, written] : cases) {
        const auto text = tomlBlockText(executable, dataHome);
        EXPECT_EQ(text, "# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/opt/tovo/bin/tovo\"\n"
                        "args = [\"__mcp\"]\n" +
                            written + "# <<< tovo\n")
            << name;
        // Reads the text back through the parser, so the escaping is checked by its meaning as
        // well as its spelling. The alternative is asserted first because std::get throws when the
        // variant holds the other one.
        const auto parsed = TOMLFile::parse(text);
        ASSERT_TRUE(std::holds_alternative<TOMLFile>(parsed)) << name;
        const auto server = std::get<TOMLFile>(parsed).server("mcp_servers", "tovo");
        ASSERT_TRUE(server) << name;
        // The whole map is compared, so a second variable in "env" would fail the test as well.
        EXPECT_EQ(server->environment,
                  (std::map<std::string, std::string>{{"XDG_DATA_HOME", dataHome}}))
            << name;
        EXPECT_EQ(tomlBlockState(text, executable, dataHome), ConfigState::current()) << name;
    }
}

// The block follows the data folder of the Tovo that connects: a block without it, with
// another one, or with one that is no longer wanted is repaired, and disconnect still gives the
// user's bytes back.
TEST(TOMLBlock, RepairsTheDataFolder) {
    const std::string user = "model = \"o3\"\n";
    const std::optional<std::string_view> none;
    struct Case {
        const char* name;
        std::optional<std::string_view> written;
        std::optional<std::string_view> wanted;
        ConfigState state;
    };
    // Here written is the folder in the file and wanted the one of the Tovo that connects; none on
    // either side means a block without an "env" line.
    const std::vector<Case> cases = {
        {"none wanted, none written", none, none, ConfigState::current()},
        {"wanted, none written", none, "/data", ConfigState::stale()},
        {"wanted, written", "/data", "/data", ConfigState::current()},
        {"wanted, another written", "/old", "/data", ConfigState::stale()},
        {"no longer wanted", "/old", none, ConfigState::stale()},
    };
    for (const auto& [name, written, wanted, state] : cases) {
        const auto file = user + "\n" + tomlBlockText(executable, written);
        EXPECT_EQ(tomlBlockState(file, executable, wanted), state) << name;
        const auto repaired = installingTOMLBlock(file, executable, wanted);
        // A repaired block has to equal one written afresh. The old "env" line is therefore
        // replaced or dropped and not joined by a second, which would be a duplicate key and make
        // the file unreadable.
        EXPECT_EQ(repaired, user + "\n" + tomlBlockText(executable, wanted)) << name;
        EXPECT_EQ(tomlBlockState(repaired, executable, wanted), ConfigState::current()) << name;
        EXPECT_EQ(removingTOMLBlock(repaired), user) << name;
    }
    // The same round trip with a folder that needs escaping, over files that end in different
    // ways.
    for (const std::string file : {"", "a = 1", "a = 1\n\n", "crlf = 1\r\n"}) {
        const auto installed = installingTOMLBlock(file, executable, "/d\"a\\ta");
        // False only for "a = 1", whose last line has no line feed. Installing has to add one
        // before the block, and removing leaves it there.
        const bool completed = file.empty() || file.ends_with('\n');
        EXPECT_EQ(removingTOMLBlock(installed), completed ? file : file + "\n") << file;
    }
}

// Only "env" as Tovo writes it is Tovo's: the user's own stays, and where it would clash with
// Tovo's the reason says what to add by hand. A server written by hand is told what it lacks.
TEST(TOMLBlock, TheUsersOwnEnvironmentIsKept) {
    const std::string own = "env = { RUST_LOG = \"debug\" }\n";
    const std::string withOwn = "# >>> tovo\n[mcp_servers.tovo]\ncommand = \"/opt/tovo/bin/tovo\"\n"
                                "args = [\"__mcp\"]\n" +
                                own + "# <<< tovo\n";
    // With no folder wanted, an "env" that holds only the user's variable is no reason for repair,
    // and the install after it returns the same bytes.
    EXPECT_EQ(tomlBlockState(withOwn, executable), ConfigState::current());
    EXPECT_EQ(installingTOMLBlock(withOwn, executable, std::nullopt), withOwn);
    const auto clash =
        "Tovo cannot add its server safely: add [mcp_servers.tovo] with command = "
        "\"/opt/tovo/bin/tovo\", args = [\"__mcp\"], env = { XDG_DATA_HOME = \"/data\" } by hand";
    // A table can have only one "env" key, and replacing the user's would lose RUST_LOG, so the
    // file is blocked and the reason spells out the full table.
    EXPECT_EQ(tomlBlockState(withOwn, executable, "/data"), ConfigState::blocked(clash));
    EXPECT_THROW(installingTOMLBlock(withOwn, executable, "/data"), ConfigEditError);

    const std::string byHand = "[mcp_servers.tovo]\ncommand = \"/opt/tovo/bin/tovo\"\n"
                               "args = [\"__mcp\"]\n";
    // The command is already right, so the reason asks for "env" alone. The last case of this test
    // has an old command too and gets both in one sentence.
    EXPECT_EQ(tomlBlockState(byHand, executable, "/data"),
              ConfigState::blocked("Tovo's server was added by hand: set its env to { "
                                   "XDG_DATA_HOME = \"/data\" } by hand"));
    // What counts is the parsed value, not the spelling: a sub-table with a literal string in
    // single quotes is as good as the inline form Tovo writes.
    EXPECT_EQ(tomlBlockState(byHand + "[mcp_servers.tovo.env]\nXDG_DATA_HOME = '/data'\n",
                             executable, "/data"),
              ConfigState::current());
    EXPECT_EQ(tomlBlockState("[mcp_servers.tovo]\ncommand = \"/old/tovo\"\nargs = [\"__mcp\"]\n",
                             executable, "/data"),
              ConfigState::blocked("Tovo's server was added by hand: set its command to "
                                   "\"/opt/tovo/bin/tovo\" and its env to { XDG_DATA_HOME = "
                                   "\"/data\" } by hand"));
}

TEST(TOMLBlock, ReadsFilesWithCodePointsTheParserMishandles) {
    // U+00E9 and U+FCFF where the parser asks for white space, and in strings: the
    // file's own path names, which must come back exactly.
    const std::string home = "/home/jos\u00e9/\ufcff\u2c5e\u3001/bin/tovo";
    struct Case {
        const char* name;
        std::string data;
        std::string executable;
        ConfigState state;
    };
    const std::vector<Case> cases = {
        {"inline table opening on U+F3FF",
         "mcp_servers = {\xef\xb3\xbf cont = { command = \"npx\" } }\n", std::string(executable),
         ConfigState::blocked("not valid TOML at line 1")},
        {"a bare accented letter", "# caf\u00e9\nmodel = \u00e9\n", std::string(executable),
         ConfigState::blocked("not valid TOML at line 2")},
        {"Tovo's block under such a path", "# caf\u00e9\n\n" + tomlBlockText(home), home,
         ConfigState::current()},
        {"a path differing in one letter",
         tomlBlockText("/home/jos\u00e8/\ufcff\u2c5e\u3001/bin/tovo"), home, ConfigState::stale()},
    };
    for (const auto& [name, data, path, state] : cases) {
        // Each row brings its own executable, because the path is what the last two rows compare.
        EXPECT_EQ(tomlBlockState(data, path), state) << name;
    }
}

TEST(TOMLBlock, InstallAppendsTheBlockAfterOneEmptyLine) {
    struct Case {
        std::optional<std::string> data;
        std::string installed;
    };
    // A last line without a line feed is completed first, so "a = 1" and "a = 1\n" give the same
    // text. Then one empty line is added without counting those already there: "a = 1\n\n" gets
    // one more, which lets a removal take back exactly one. A missing or empty file gets no
    // separator. In the last row the old block leaves with its empty line before the new one is
    // appended behind [b].
    const std::vector<Case> cases = {
        {std::nullopt, block()},
        {"", block()},
        {"a = 1\n", "a = 1\n\n" + block()},
        {"a = 1", "a = 1\n\n" + block()},
        {"a = 1\n\n", "a = 1\n\n\n" + block()},
        // A block edited by hand in the middle moves to the end.
        {"a = 1\n\n" + block("/old/tovo") + "[b]\nc = 2\n", "a = 1\n[b]\nc = 2\n\n" + block()},
    };
    for (const auto& [data, installed] : cases) {
        EXPECT_EQ(installingTOMLBlock(data, executable), installed) << data.value_or("<none>");
    }
    const std::string current = "a = 1\n\n" + block();
    // A block that is current already is not taken out and appended again; the text comes back as
    // it was.
    EXPECT_EQ(installingTOMLBlock(current, executable), current);
}

TEST(TOMLBlock, InstallRefusesAForeignServer) {
    // Caught by hand to check the reason: the user has to learn that the name is taken, not just
    // that the connect failed.
    try {
        installingTOMLBlock("[mcp_servers.tovo]\ncommand = \"other\"\n", executable);
        FAIL() << "installed over a foreign server";
    } catch (const ConfigEditError& error) {
        EXPECT_EQ(error.reason, "another MCP server is already named tovo");
    }
}

// Connect then disconnect gives back the user's file exactly, whatever stray markers it holds.
TEST(TOMLBlock, InstallThenRemoveRestoresTheFile) {
    // Stray markers must not be paired with those of the real block at the end. In the fourth
    // file, joining the first opening marker to the last closing one would cut out all of the
    // user's settings. A complete pair around another server is not Tovo's block either and has to
    // stay.
    const std::vector<std::string> files = {
        "",
        "model = \"o3\"\n",
        "model = \"o3\"\n\n",
        "# >>> tovo\nmodel = \"o3\"\n[profiles.fast]\nmodel = \"mini\"\n",
        "a = 1\n# >>> tovo\n",
        "# <<< tovo\na = 1\n",
        "x = 1 # >>> tovo\ny = 2\n# <<< tovo\n",
        "# >>> tovo\n[mcp_servers.other]\ncommand = \"x\"\n# <<< tovo\n",
        "crlf = 1\r\n",
    };
    for (const auto& file : files) {
        const auto installed = installingTOMLBlock(file, executable);
        // The strays must not hide the new block from the state check, or a connected file would
        // be offered for repair.
        EXPECT_EQ(tomlBlockState(installed, executable), ConfigState::current()) << file;
        EXPECT_EQ(removingTOMLBlock(installed), file) << file;
    }
}

TEST(TOMLBlock, RemoveWithoutTrailingLineFeedLeavesOneMore) {
    // Installing has to end the last line before it can append. Nothing in the result tells that
    // this line feed is new, so removing cannot take it back.
    const auto installed = installingTOMLBlock("a = 1", executable);
    EXPECT_EQ(removingTOMLBlock(installed), "a = 1\n");
}

TEST(TOMLBlock, RemoveTouchesOnlyACompleteBlock) {
    // std::nullopt tells the caller that there is nothing to write, be it for want of a file, a
    // block or a closing marker. An empty string is a different answer: the file held only Tovo's
    // block and is empty now.
    EXPECT_EQ(removingTOMLBlock(std::nullopt), std::nullopt);
    EXPECT_EQ(removingTOMLBlock(std::string("a = 1\n")), std::nullopt);
    EXPECT_EQ(removingTOMLBlock(std::string("# >>> tovo\na = 1\n")), std::nullopt);
    // A block edited by hand is still Tovo's.
    EXPECT_EQ(removingTOMLBlock("a = 1\n\n" + block("/old/tovo") + "[b]\nc = 2\n"),
              "a = 1\n[b]\nc = 2\n");
    // When the block was all there was, no marker and no line feed may be left over.
    EXPECT_EQ(strippingTOMLBlock(block()), "");
}

}  // namespace
}  // namespace tovo
