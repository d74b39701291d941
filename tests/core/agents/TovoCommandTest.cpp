/*
 * Checks the command lines that agents are given for starting the executable, first as exact text
 * and then by running them through a real shell. The quoting table feeds two tests, one comparing
 * the escaped text and one letting the shell read it back. The run tests write a small script at a
 * path full of shell characters, start it through runInShell and read the arguments it recorded in
 * a file. They rely on popen, so they need a POSIX shell.
 */
#include "core/agents/TovoCommand.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace tovo {
namespace {

namespace fs = std::filesystem;

const std::string installedPath = "/usr/bin/tovo";

TEST(TovoCommand, Verbs) {
    EXPECT_EQ(TovoCommand::hookVerb, "__hook");
    EXPECT_EQ(TovoCommand::mcpVerb, "__mcp");
}

struct QuoteCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::string text;
    std::string quoted;
};

// GoogleTest finds this by argument lookup and prints the short name in place of the raw bytes of
// the case.
void PrintTo(const QuoteCase& c, std::ostream* out) {
    *out << c.name;
}

// Inside double quotes the shell still interprets the backslash, the double quote, the dollar sign
// and the backtick, so those four gain a backslash and the rest passes unchanged. In
// all_four_together, four characters become eight, and the surrounding quotes make ten.
const std::vector<QuoteCase> quoteCases{
    {"empty", "", R"("")"},
    {"plain", "/usr/bin/tovo", R"("/usr/bin/tovo")"},
    {"spaces", "/Users/a b/My Apps/Tovo", R"("/Users/a b/My Apps/Tovo")"},
    {"single_quote", "/tmp/it's/Tovo", R"("/tmp/it's/Tovo")"},
    {"dollar", "/tmp/$HOME/Tovo", R"("/tmp/\$HOME/Tovo")"},
    {"backtick", "/tmp/`id`/Tovo", R"("/tmp/\`id\`/Tovo")"},
    {"double_quote", R"(/tmp/"q"/Tovo)", R"("/tmp/\"q\"/Tovo")"},
    {"backslash", R"(/tmp/a\b/Tovo)", R"("/tmp/a\\b/Tovo")"},
    {"all_four_together", "\\\"$`", R"("\\\"\$\`")"},
    {"doubled", "$$``", R"("\$\$\`\`")"},
    {"other_shell_characters_kept", "a!b*c?d[e]f{g}h~i#j&k|l;m<n>o(p)q%r^s",
     R"("a!b*c?d[e]f{g}h~i#j&k|l;m<n>o(p)q%r^s")"},
    {"newline_and_tab", "a\nb\tc", "\"a\nb\tc\""},
    {"unicode", "/Users/zoë/Программы/工具 🚀/Tovo", R"("/Users/zoë/Программы/工具 🚀/Tovo")"},
    {"combining_mark", "e\xCC\x81", "\"e\xCC\x81\""},
    // The shell reads bytes: a quote that a combining mark follows is still a quote to it.
    {"quote_then_combining_mark", "\"\xCC\x81$", "\"\\\"\xCC\x81\\$\""},
};

class ShellQuoted : public testing::TestWithParam<QuoteCase> {};

TEST_P(ShellQuoted, WrapsAndEscapes) {
    EXPECT_EQ(TovoCommand::shellQuoted(GetParam().text), GetParam().quoted);
}

// The shell reads the quoted text back as the one word it came from.
TEST_P(ShellQuoted, ShellReadsBackTheText) {
    // The bar marks where each word ends. Were "a b" split in two, printf would reuse its format
    // and print "a|b|" instead of "a b|".
    const std::string command = "printf '%s|' " + TovoCommand::shellQuoted(GetParam().text);
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    // pclose waits for the shell and returns its wait status, which is 0 only for a normal exit
    // with status 0.
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(output, GetParam().text + "|");
}

INSTANTIATE_TEST_SUITE_P(Texts, ShellQuoted, testing::ValuesIn(quoteCases),
                         [](const testing::TestParamInfo<QuoteCase>& tested) {
                             return std::string(tested.param.name);
                         });

// $PPID stands outside the quotes and unescaped, so the shell fills it in when the hook runs, not
// when the command is built.
TEST(TovoCommand, HookCommandOfEachAgent) {
    EXPECT_EQ(TovoCommand::hook(installedPath, AgentID::claudeCode),
              "\"/usr/bin/tovo\" __hook claude-code --pid $PPID "
              "2>/dev/null || true");
    EXPECT_EQ(TovoCommand::hook(installedPath, AgentID::codex),
              "\"/usr/bin/tovo\" __hook codex --pid $PPID "
              "2>/dev/null || true");
    EXPECT_EQ(TovoCommand::hook(installedPath, AgentID::cursor),
              "\"/usr/bin/tovo\" __hook cursor --pid $PPID "
              "2>/dev/null || true");
    EXPECT_EQ(TovoCommand::hook("/usr/local/bin/tovo", AgentID::pi),
              "\"/usr/local/bin/tovo\" __hook pi --pid $PPID 2>/dev/null || true");
}

// Escaping applies to the path alone: the $x in it is made literal while $PPID stays live. An
// empty path still yields a quoted word, which keeps the verb from moving into the command's
// place.
TEST(TovoCommand, HookCommandEscapesThePath) {
    EXPECT_EQ(
        TovoCommand::hook(R"(/opt/my apps/$x/`y`/"z"/a\b/it's/Tovo)", AgentID::claudeCode),
        R"("/opt/my apps/\$x/\`y\`/\"z\"/a\\b/it's/Tovo" __hook claude-code --pid $PPID 2>/dev/null || true)");
    EXPECT_EQ(TovoCommand::hook("", AgentID::codex),
              R"("" __hook codex --pid $PPID 2>/dev/null || true)");
}

// Unlike the hook, this command has no redirection and no "|| true", so the program's errors and
// exit status reach whoever started it.
TEST(TovoCommand, MCPCommand) {
    EXPECT_EQ(TovoCommand::mcp(installedPath), "\"/usr/bin/tovo\" __mcp");
    EXPECT_EQ(TovoCommand::mcp("/home/a b/.local/bin/tovo"),
              R"("/home/a b/.local/bin/tovo" __mcp)");
    EXPECT_EQ(TovoCommand::mcp("/x/$y"), R"("/x/\$y" __mcp)");
}

// A temporary folder, removed again at the end of the test.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "tovo-command-XXXXXX").string();
        // On failure the path stays empty, which each test using this folder checks before it goes
        // on.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a script that never ran shows up as a
// mismatch in the comparison.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `command` the way an agent does, through sh, with `folder`'s "out" as $TOVO_TEST_OUT.
int runInShell(const std::string& command, const fs::path& out, std::string& stdoutText) {
    // The assignment is a command of its own, so the variable has to be exported for the script to
    // inherit it. Output is appended to stdoutText without clearing it, and the result is a wait
    // status to be decoded with WIFEXITED and WEXITSTATUS, or -1 if no shell could be started.
    const std::string line = "TOVO_TEST_OUT=" + TovoCommand::shellQuoted(out.string()) +
                             " && export TOVO_TEST_OUT && " + command;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 256> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        stdoutText.append(buffer.data(), n);
    }
    return ::pclose(pipe);
}

// The hook command, run by a shell, starts the executable at an awkward path with the verb,
// the agent and the shell's parent as pid; its errors are discarded and its status is 0.
TEST(TovoCommand, HookCommandRunsThroughTheShell) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // The name holds all four characters that need escaping, besides spaces and a single quote. If
    // the shell expanded $HOME or `id`, it would look for a path that does not exist.
    const fs::path bin = folder.path() / "my apps $HOME `id` \"q\" back\\slash it's";
    fs::create_directories(bin);
    const fs::path executable = bin / "tovo";
    {
        // The inner block closes the script before it is run: its text must be flushed, and Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream script(executable);
        // One argument goes on each line of the output file. The exit status of 3 makes the later
        // check for 0 meaningful, because only the command's "|| true" can turn one into the
        // other.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$TOVO_TEST_OUT\"\n"
                  "echo 'to stderr' >&2\nexit 3\n";
    }
    ASSERT_EQ(::chmod(executable.c_str(), 0755), 0);

    const fs::path out = folder.path() / "out";
    std::string printed;
    const int status =
        runInShell(TovoCommand::hook(executable.string(), AgentID::claudeCode), out, printed);
    ASSERT_TRUE(WIFEXITED(status));
    // This status would be 0 even if the script had never started, so the proof that it ran is the
    // content of the output file below.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(printed, "");

    // $PPID is the shell's parent, this test process, which popen's shell was started from.
    EXPECT_EQ(readFile(out), "__hook\nclaude-code\n--pid\n" + std::to_string(::getpid()) + "\n");

    // The form that names its event passes it as two more words before the pid.
    const int named = runInShell(
        TovoCommand::hook(executable.string(), AgentID::copilot, "agentStop"), out, printed);
    ASSERT_TRUE(WIFEXITED(named));
    EXPECT_EQ(WEXITSTATUS(named), 0);
    // The script's redirection truncates the file, so only the words of this second run are in it.
    EXPECT_EQ(readFile(out),
              "__hook\ncopilot\n--event\nagentStop\n--pid\n" + std::to_string(::getpid()) + "\n");
}

// A shell gives status 127 for a command it cannot find. The trailing "|| true" turns that into 0,
// so an agent sees no failure once the executable is gone.
TEST(TovoCommand, HookCommandSucceedsWithoutTheExecutable) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::string printed;
    const int status =
        runInShell(TovoCommand::hook((folder.path() / "missing" / "tovo").string(), AgentID::pi),
                   folder.path() / "out", printed);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TovoCommand, MCPCommandRunsThroughTheShell) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path bin = folder.path() / "a $b `c`";
    fs::create_directories(bin);
    const fs::path executable = bin / "tovo";
    {
        std::ofstream script(executable);
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$TOVO_TEST_OUT\"\n";
    }
    ASSERT_EQ(::chmod(executable.c_str(), 0755), 0);
    std::string printed;
    const int status =
        runInShell(TovoCommand::mcp(executable.string()), folder.path() / "out", printed);
    ASSERT_TRUE(WIFEXITED(status));
    // With no "|| true" in this command, the 0 is the script's own status, and a path that was
    // quoted wrongly would fail here.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(folder.path() / "out"), "__mcp\n");
}

}  // namespace
}  // namespace tovo
