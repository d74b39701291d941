/*
 * Checks the sentence that names the agents holding, and the equality and JSON form of a single
 * AgentHold. The sentence is driven by a table of agent lists, turned into holds by a helper and
 * passed to AgentHold::holders. The JSON tests cover the exact text written, the way back, and
 * which exception is thrown for input that can't be decoded. Missing keys and wrong types are kept
 * apart from process ids that don't fit.
 */
#include "core/holds/AgentHold.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovo {
namespace {

// Gives each hold its own id, pid and time, so that repeated agents are still separate holds.
// {"pi", "cursor"} becomes "pi:0" with pid 100 at second 0 and "cursor:1" with pid 101 at second
// 1. Merging in the result can then come only from the agent names.
std::vector<AgentHold> holdsBy(const std::vector<std::string>& agents) {
    std::vector<AgentHold> holds;
    int n = 0;
    for (const std::string& agent : agents) {
        holds.push_back(AgentHold{agent + ":" + std::to_string(n), agent, 100 + n,
                                  dateFromSecondsSince1970(n)});
        ++n;
    }
    return holds;
}

struct HoldersCase {
    // Becomes part of the test's name, so it must be unique in the table and hold nothing but
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> agents;
    // Unset means that nobody holds. That differs from an empty text, which a hold with an empty
    // agent gives.
    std::optional<std::string> text;
};

void PrintTo(const HoldersCase& c, std::ostream* out) {
    *out << c.name;
}

// Known agents get their display name, others keep their text. Repeats are then dropped in favour
// of the first place, and the last name is joined with "and". For codex, claude-code, codex, pi,
// claude-code the names left are Codex, Claude Code and Pi, in that order. With "" and pi the
// empty name still takes its place, hence " and Pi".
const std::vector<HoldersCase> holdersCases{
    {"none", {}, std::nullopt},
    {"pi", {"pi"}, "Pi"},
    {"claude_code", {"claude-code"}, "Claude Code"},
    {"unknown_agent", {"gemini"}, "gemini"},
    {"capitalised_raw_value_is_unknown", {"Claude-Code"}, "Claude-Code"},
    {"two", {"claude-code", "codex"}, "Claude Code and Codex"},
    {"three", {"claude-code", "codex", "cursor"}, "Claude Code, Codex and Cursor"},
    {"four", {"claude-code", "codex", "cursor", "pi"}, "Claude Code, Codex, Cursor and Pi"},
    {"in_given_order", {"pi", "cursor"}, "Pi and Cursor"},
    {"same_agent_twice", {"codex", "codex"}, "Codex"},
    {"repeats_kept_at_first_place",
     {"claude-code", "claude-code", "codex"},
     "Claude Code and Codex"},
    {"repeat_after_another",
     {"codex", "claude-code", "codex", "pi", "claude-code"},
     "Codex, Claude Code and Pi"},
    {"known_and_unknown", {"gemini", "pi", "gemini", "my agent"}, "gemini, Pi and my agent"},
    // Names are compared after the catalogue lookup, by exact text.
    {"display_name_sent_as_text", {"claude-code", "Claude Code"}, "Claude Code"},
    {"names_differ_in_case", {"Pi", "pi"}, "Pi"},
    {"unknown_texts_differ_in_case", {"Gemini", "gemini"}, "Gemini and gemini"},
    {"unicode_agent", {"zoë 🚀", "codex"}, "zoë 🚀 and Codex"},
    // An agent holding through its hooks and its MCP client is named once.
    {"hook_and_mcp_client", {"codex", "codex-mcp-client"}, "Codex"},
    {"mcp_clients",
     {"cursor-vscode", "claude-code", "codex-mcp-client"},
     "Cursor, Claude Code and Codex"},
    // The model refuses holds without an agent; an empty text is still one name here.
    {"empty_agent_text", {""}, ""},
    {"empty_and_known", {"", "pi"}, " and Pi"},
};

class Holders : public testing::TestWithParam<HoldersCase> {};

TEST_P(Holders, NamesTheAgentsHolding) {
    EXPECT_EQ(AgentHold::holders(holdsBy(GetParam().agents)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, Holders, testing::ValuesIn(holdersCases),
                         [](const testing::TestParamInfo<HoldersCase>& info) {
                             return std::string(info.param.name);
                         });

// Each unequal hold changes a single field, so a field left out of the comparison fails its own
// line. 10.5 and 10.25 are exact in binary and share their whole second, which shows that
// fractions count.
TEST(AgentHold, EqualByAllFields) {
    const AgentHold hold{"codex:s", "codex", 42, dateFromSecondsSince1970(10.5)};
    EXPECT_EQ(hold, (AgentHold{"codex:s", "codex", 42, dateFromSecondsSince1970(10.5)}));
    EXPECT_NE(hold, (AgentHold{"codex:t", "codex", 42, dateFromSecondsSince1970(10.5)}));
    EXPECT_NE(hold, (AgentHold{"codex:s", "pi", 42, dateFromSecondsSince1970(10.5)}));
    EXPECT_NE(hold, (AgentHold{"codex:s", "codex", 43, dateFromSecondsSince1970(10.5)}));
    EXPECT_NE(hold, (AgentHold{"codex:s", "codex", 42, dateFromSecondsSince1970(10.25)}));
}

TEST(AgentHold, CodedWithItsFourKeys) {
    const AgentHold hold{"codex:s/1", "codex", -7, dateFromSecondsSince1970(1781012345.25)};
    const nlohmann::json json = hold;
    // The keys come out in alphabetical order because nlohmann::json keeps its objects sorted,
    // whatever order the encoder adds them in. The negative pid shows that encoding does not check
    // for a plausible process.
    EXPECT_EQ(json.dump(), R"({"agent":"codex","id":"codex:s/1","pid":-7,"since":1781012345.25})");
    EXPECT_EQ(json.get<AgentHold>(), hold);

    // Decoding goes by key, so their order in the text is free. The pid is the largest that 32
    // bits hold.
    const auto decoded =
        nlohmann::json::parse(R"({"since":0.125,"pid":2147483647,"id":"x","agent":"pi"})")
            .get<AgentHold>();
    EXPECT_EQ(decoded, (AgentHold{"x", "pi", 2147483647, dateFromSecondsSince1970(0.125)}));
}

TEST(AgentHold, DecodingNeedsEveryKey) {
    // The first four texts each lack one key; the last two have all four, but with a number as id
    // and a string as pid.
    for (const char* text :
         {R"({"agent":"pi","pid":2,"since":1})", R"({"id":"x","pid":2,"since":1})",
          R"({"id":"x","agent":"pi","since":1})", R"({"id":"x","agent":"pi","pid":2})",
          R"({"id":1,"agent":"pi","pid":2,"since":1})",
          R"({"id":"x","agent":"pi","pid":"2","since":1})"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<AgentHold>(), nlohmann::json::exception)
            << text;
    }
    // These pids are numbers but not 32-bit integers: one past either end, 2^64 - 1, which a bare
    // cast would turn into -1, and a fraction.
    for (const char* text : {R"({"id":"x","agent":"pi","pid":2147483648,"since":1})",
                             R"({"id":"x","agent":"pi","pid":-2147483649,"since":1})",
                             R"({"id":"x","agent":"pi","pid":18446744073709551615,"since":1})",
                             R"({"id":"x","agent":"pi","pid":2.5,"since":1})"}) {
        // This is the standard exception, not nlohmann's own out_of_range, which derives from
        // nlohmann::json::exception. Code that catches just one of the two families misses the
        // other.
        EXPECT_THROW(nlohmann::json::parse(text).get<AgentHold>(), std::out_of_range) << text;
    }
    // The lowest value is still accepted, one above the text refused in the loop.
    EXPECT_EQ(nlohmann::json::parse(R"({"id":"x","agent":"pi","pid":-2147483648,"since":1})")
                  .get<AgentHold>()
                  .pid,
              INT32_MIN);
}

}  // namespace
}  // namespace tovo
