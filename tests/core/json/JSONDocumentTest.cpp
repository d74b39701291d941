/*
 * Checks that JSONDocument reads a JSON text and writes it back with its scalars, escapes and
 * layout intact, and that bad input fails with an exact text and byte offset. Tables of cases go
 * through parse(), and the resulting root, indent, lineEnd and trailingNewline are compared
 * directly or by way of serialized(), which leaves the final line end to its caller. One form of
 * parse() takes bytes, the other a shared string whose large containers can later be copied as
 * they stand. To test that copying, the same tree is rebuilt without source text and both outputs
 * must agree. The locale test changes state of the whole process and sets the locale back to "C"
 * as its last step.
 */
#include "core/json/JSONDocument.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JSONPrinting.h"
#include "SmallStack.h"

namespace tovo {
namespace {

using namespace std::string_literals;

// Turns the outcome of a parse into one comparable string. Only JSONParseError is caught, so any
// other exception escapes and fails the calling test.
std::string parseError(std::string_view bytes) {
    try {
        JSONDocument::parse(bytes);
    } catch (const JSONParseError& error) {
        return error.message;
    }
    // Stands for success and equals none of the expected messages, so input that is wrongly
    // accepted shows up as a plain mismatch.
    return "(parsed)";
}

// A document that keeps its source, the form that copies containers' source text.
JSONDocument parsedKeepingSource(std::string text) {
    // The string moves into shared ownership, so the source text can outlive this function's
    // parameter for as long as the document needs it.
    return JSONDocument::parse(std::make_shared<const std::string>(std::move(text)));
}

struct ErrorCase {
    std::string input;
    std::string message;
};

// The Part's failure texts, each with the offset where the fault is found.
const std::vector<ErrorCase> kErrorCases = {
    // The Part's own edge cases.
    {"", "unexpected end at byte 0"},
    {"{", "expected a key at byte 1"},
    {R"({"a":1,})", "expected a key at byte 7"},
    {"[1,]", "unexpected character at byte 3"},
    {R"({"a" 1})", "expected : at byte 5"},
    {R"("ab\u12)", R"(bad \u escape at byte 5)"},
    {R"("\x")", "bad escape at byte 3"},  // the backslash's offset plus 2
    {"\"a\tb\"", "control character in string at byte 2"},
    {"tru", "unexpected tru at byte 3"},
    // unexpected end: where a value, a comma or a closing bracket is needed.
    {"   ", "unexpected end at byte 3"},
    {"[", "unexpected end at byte 1"},
    {"[1", "unexpected end at byte 2"},
    {"[1,", "unexpected end at byte 3"},
    {"[1, ", "unexpected end at byte 4"},
    {R"({"a":)", "unexpected end at byte 5"},
    {R"({"a":1)", "unexpected end at byte 6"},
    {R"({"a":1 )", "unexpected end at byte 7"},
    // Object structure.
    {"{ ", "expected a key at byte 2"},
    {R"({"a":1,)", "expected a key at byte 7"},
    {R"({"a":1, })", "expected a key at byte 8"},
    {"{1:2}", "expected a key at byte 1"},
    {"{'a':2}", "expected a key at byte 1"},
    {R"({"a")", "expected : at byte 4"},
    {R"({"a"  )", "expected : at byte 6"},
    {R"({"a"=1})", "expected : at byte 4"},
    {R"({"a":1 "b":2})", "expected , or } at byte 7"},
    {R"({"a":1])", "expected , or } at byte 6"},
    // Array structure.
    {"[1 2]", "expected , or ] at byte 3"},
    {"[1}", "expected , or ] at byte 2"},
    {R"(["a" "b"])", "expected , or ] at byte 5"},
    {"[}", "unexpected character at byte 1"},
    {"]", "unexpected character at byte 0"},
    {",", "unexpected character at byte 0"},
    {"[,1]", "unexpected character at byte 1"},
    // Strings.
    {R"("abc)", "unterminated string at byte 4"},
    {R"("abc\)", "unterminated string at byte 5"},
    {R"(["a\)", "unterminated string at byte 4"},
    {"\"a\nb\"", "control character in string at byte 2"},
    {"\"\x1f\"", "control character in string at byte 1"},
    {"\"ok\\n\x01\"", "control character in string at byte 5"},
    {R"("\a")", "bad escape at byte 3"},
    {R"("\U0041")", "bad escape at byte 3"},
    {R"(["ok\q"])", "bad escape at byte 6"},
    {R"("\uZZZZ")", R"(bad \u escape at byte 3)"},
    {R"("\u12G4")", R"(bad \u escape at byte 3)"},
    {R"("x\u")", R"(bad \u escape at byte 4)"},
    {R"("\u00e)", R"(bad \u escape at byte 3)"},
    // Literal tokens: neither a keyword nor read whole by strtod.
    {"True", "unexpected True at byte 4"},
    {"[nul]", "unexpected nul at byte 4"},
    {"[1.5e]", "unexpected 1.5e at byte 5"},
    {"[01x]", "unexpected 01x at byte 4"},
    {"[-]", "unexpected - at byte 2"},
    {"[1:2]", "unexpected 1:2 at byte 4"},
    {R"([1"a"])", R"(unexpected 1"a" at byte 5)"},
    {"[\f]", "unexpected \f at byte 2"},
    {"[\v1]", "unexpected \v1 at byte 3"},
    {"[1\0]"s, "unexpected 1\0 at byte 3"s},
    {"[\xe5]", "unexpected \xEF\xBF\xBD at byte 2"},  // the token's text, repaired as UTF-8
    // Anything after the root value.
    {"[1]x", "trailing characters at byte 3"},
    {"1 2", "trailing characters at byte 2"},
    {"{}\n}", "trailing characters at byte 3"},
    {"\xEF\xBB\xBF{}", "unexpected \xEF\xBB\xBF{ at byte 4"},  // a byte order mark is no whitespace
};

TEST(JSONDocumentParse, FailsWithTheTextAndOffsetOfTheFault) {
    for (const ErrorCase& error : kErrorCases) {
        // The non-fatal EXPECT lets the loop run on, so one changed message doesn't hide the
        // others; the input is printed because several cases share the same message.
        EXPECT_EQ(parseError(error.input), error.message) << "input: " << error.input;
    }
}

// Catching by the standard base class shows that callers who know nothing of JSONParseError still
// get the full message with its offset.
TEST(JSONDocumentParse, ErrorIsAnExceptionWhoseWhatIsTheMessage) {
    try {
        JSONDocument::parse("{");
        FAIL() << "parsed";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "expected a key at byte 1");
    }
}

TEST(JSONDocumentParse, ReadsEveryKindOfNode) {
    JSONDocument document =
        JSONDocument::parse(R"( {"s": "x", "n": -1.5e3, "t": true, "a": [null, false], "o": {}} )");
    // Each member is given as decoded key, value and the key's source text with its quotes. A
    // string node likewise carries both forms, while numbers, true, false and null are literals
    // known by their text alone, so -1.5e3 is not turned into -1500.
    JSONNode expected = JSONNode::object({
        {"s", JSONNode::string("x", R"("x")"), R"("s")"},
        {"n", JSONNode::literal("-1.5e3"), R"("n")"},
        {"t", JSONNode::literal("true"), R"("t")"},
        {"a", JSONNode::array({JSONNode::literal("null"), JSONNode::literal("false")}), R"("a")"},
        {"o", JSONNode::object(), R"("o")"},
    });
    EXPECT_EQ(document.root, expected);
    // The text has no line break, so it counts as a one-line file without indentation and without
    // a final line feed.
    EXPECT_EQ(document.indent, std::nullopt);
    EXPECT_FALSE(document.trailingNewline);
}

TEST(JSONDocumentParse, ScalarRoots) {
    // Whitespace around the root value is accepted but is not part of the literal's text.
    EXPECT_EQ(JSONDocument::parse("  42\n").root, JSONNode::literal("42"));
    EXPECT_EQ(JSONDocument::parse("null").root, JSONNode::literal("null"));
    EXPECT_EQ(JSONDocument::parse(R"("a")").root, JSONNode::string("a", R"("a")"));
    EXPECT_EQ(JSONDocument::parse("[]").root, JSONNode::array());
}

TEST(JSONDocumentParse, DecodesEscapesAndKeepsTheSourceText) {
    struct Case {
        std::string raw;
        std::string value;
    };
    const std::vector<Case> cases = {
        {R"("plain")", "plain"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("caf\u00e9 caf\u00E9")", "caf\u00e9 caf\u00e9"},
        {R"("\u0000")", "\0"s},
        {R"("\ud83d\ude00")", "\U0001F600"},    // a surrogate pair
        {R"("\uD83Dx\uDE00")", "x\U0001F600"},  // the high half waits across other characters
        {R"("\ud83d\n\ude00")", "\n\U0001F600"},
        {R"("\ud83d")", ""},  // a high half still waiting at the end is dropped
        {R"("\ud83dabc")", "abc"},
        {R"("\ude00")", "\uFFFD"},                  // a low half alone
        {R"("\ud800\ud83d\ude00")", "\U0001F600"},  // a second high half replaces the first
        {R"("\ud83d\u0041")", "A"},                 // anything but a low half drops the high one
        {"\"h\xC3\xA9llo \xF0\x9F\x98\x80\"", "h\u00e9llo \U0001F600"},
        {"\"\x7F\"", "\x7F"},
    };
    for (const Case& c : cases) {
        JSONNode node = JSONDocument::parse(c.raw).root;
        EXPECT_EQ(node.stringValue(), c.value) << c.raw;
        // The input of each case is nothing but the string itself, so its source text must equal
        // the whole input, including escapes that decode to nothing, such as a lone high
        // surrogate.
        EXPECT_EQ(node.raw(), c.raw);
    }
}

TEST(JSONDocumentParse, RepairsIllFormedUTF8InValuesAndSourceTexts) {
    // One U+FFFD for each maximal ill-formed subpart, as the Unicode Standard recommends.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"a\xFFz", "a" + fffd + "z"},
        {"\xC3", fffd},
        {"\xE2\x82z", fffd + "z"},                        // a truncated three-byte sequence
        {"\xED\xA0\x80", fffd + fffd + fffd},             // an encoded surrogate
        {"\xC0\xAF", fffd + fffd},                        // an overlong form
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\x80\\n\xFF", fffd + "\n" + fffd},
    };
    for (const Case& c : cases) {
        // The case's bytes are wrapped in quotes here, so the table holds only the string's
        // content.
        JSONNode node = JSONDocument::parse("\"" + c.bytes + "\"").root;
        EXPECT_EQ(node.stringValue(), c.value);
        // The source text is decoded the same way; escapes stay escapes.
        std::string raw = "\"" + c.value + "\"";
        // This case can't build its source text from the decoded value: the value holds a real
        // line feed, whereas the source text keeps the backslash and the n. Only the two bad bytes
        // around them become U+FFFD.
        if (c.bytes.find('\\') != std::string::npos) raw = "\"" + fffd + "\\n" + fffd + "\"";
        EXPECT_EQ(node.raw(), raw);
    }
}

TEST(JSONDocumentParse, AdmitsEveryTokenStrtodReadsWhole) {
    for (std::string token :
         {"0",       "-0",  "1.50",      "1e3", "1E+3", "-2.5e-10", "1e999",
          "+1",      "01",  "-012",      ".5",  "1.",   "2.e3",     "0x1F",
          "0x1.8p1", "inf", "-Infinity", "nan", "NAN",  "-nan",     "nan(123)"}) {
        JSONDocument document = JSONDocument::parse("[" + token + "]");
        // The literal keeps the token's own spelling, so forms that a conversion to double would
        // lose survive: 1e999 overflows, 0x1F would come out as 31, and -0 and 1.50 would be
        // normalised.
        EXPECT_EQ(document.root, JSONNode::array({JSONNode::literal(token)})) << token;
        EXPECT_EQ(document.serialized(), "[" + token + "]");
    }
}

// A locale whose decimal separator is a comma, built for the test when the system lacks one;
// empty when it cannot be had.
std::string commaDecimalLocale() {
    // A successful setlocale() also switches the process to that locale. When this function
    // returns a name, the comma locale is therefore already active, and the caller has to switch
    // back.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return name;
    }
    // Compiled once into a scratch folder and reused by later runs.
    auto folder = std::filesystem::temp_directory_path() / "tovo-json-locales";
    // The numeric category file serves as the sign that an earlier run has already compiled the
    // locale.
    if (!std::filesystem::exists(folder / "de_DE.UTF-8" / "LC_NUMERIC")) {
        std::filesystem::create_directories(folder);
        // The path is quoted for the shell because the temporary directory's name may contain
        // spaces.
        std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() +
                              "' >/dev/null 2>&1";
        // A missing localedef also ends here, since the shell then returns a nonzero status; the
        // empty name makes the test skip instead of fail.
        if (std::system(command.c_str()) != 0) return {};
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    // The C library looks for the compiled locale in LOCPATH, so the variable must be set before
    // this call.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return {};
    return "de_DE.UTF-8";
}

TEST(JSONDocumentParse, ReadsTokensInTheCLocaleWhateverTheProcessLocale) {
    std::string locale = commaDecimalLocale();
    if (locale.empty()) GTEST_SKIP() << "no locale with a decimal comma";
    // Confirms the premise: if the active locale still used a full stop, the checks below would
    // pass without showing anything about locale handling.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // Tokens outside JSON's own number grammar go to strtod; in this locale plain strtod would
    // stop at the full stop.
    for (std::string token : {"+1.5", ".5", "0x1.8p1", "01.25"}) {
        EXPECT_EQ(JSONDocument::parse(token).root, JSONNode::literal(token)) << token;
    }
    // A comma separates tokens even where the locale uses it as the decimal separator. The token
    // is therefore "+1", bytes 0 and 1, and the comma at byte 2 is left over after the root value.
    EXPECT_EQ(parseError("+1,5"), "trailing characters at byte 2");
    // The locale belongs to the whole process, so later tests would otherwise run with the decimal
    // comma.
    std::setlocale(LC_ALL, "C");
}

TEST(JSONDocumentParse, RefusesNestingDeeperThanTheLimit) {
    const std::size_t limit = JSONDocument::kMaxDepth;
    ASSERT_GE(limit, 800u);
    // Exactly as many levels as the limit are accepted. One more fails at its opening bracket, and
    // since the brackets here are one byte each and start at 0, that bracket's offset equals the
    // limit.
    std::string deepest = std::string(limit, '[') + std::string(limit, ']');
    EXPECT_NO_THROW(JSONDocument::parse(deepest));
    std::string tooDeep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
    EXPECT_EQ(parseError(tooDeep), "too deeply nested at byte " + std::to_string(limit));

    // Objects count as levels too, and the offset is that of the bracket that goes too deep.
    std::string objects;
    // The bound is inclusive to open one object more than allowed. Each opening takes the five
    // bytes {"k": and so the object that goes too deep starts at 5 times the limit, byte 5000 for
    // a limit of 1000.
    for (std::size_t i = 0; i <= limit; ++i)
        objects += R"({"k":)";
    EXPECT_EQ(parseError(objects), "too deeply nested at byte " + std::to_string(5 * limit));

    // A hostile file is refused, not a crash.
    EXPECT_EQ(parseError(std::string(100000, '[')), "too deeply nested at byte 1000");
    // A second brace can't start a key, so this input fails at the second byte, long before depth
    // matters.
    EXPECT_EQ(parseError(std::string(100000, '{')), "expected a key at byte 1");
}

// The parser recurses once per level, so the limit bounds its stack: a file at the limit, and
// one of 100,000 levels that it refuses, need less than 512 KiB, a small thread's stack.
// Writing, comparing, copying and destroying do not recurse at all.
TEST(JSONDocumentParse, TreesAtTheDepthLimitParseWriteCompareAndDestroyOnASmallStack) {
    // Everything inside the lambda runs within 512 KiB, including the destruction of the documents
    // when it returns. Adding recursion per level to any of these operations would use up that
    // stack as well.
    runOnSmallStack(512 * 1024, [] {
        const std::size_t limit = JSONDocument::kMaxDepth;
        std::string text;
        // Objects and arrays alternate, even levels being objects, so both kinds of container are
        // taken to the full depth.
        for (std::size_t i = 0; i < limit; ++i)
            text += i % 2 == 0 ? R"({"k":)" : "[";
        text += "1";
        // Closes the levels from the innermost outwards. Testing before decrementing lets the
        // unsigned counter reach 0 without wrapping around inside the loop.
        for (std::size_t i = limit; i-- > 0;)
            text += i % 2 == 0 ? "}" : "]";
        JSONDocument document = JSONDocument::parse(text);
        EXPECT_EQ(document.serialized(), text);
        JSONDocument copy = document;
        EXPECT_EQ(copy, document);
        // Compares two trees from separate parses, so equality can't rest on the nodes being
        // copies of each other.
        EXPECT_EQ(JSONDocument::parse(text).root, document.root);
        document.indent = "\t";
        EXPECT_EQ(JSONDocument::parse(document.serialized()).root, copy.root);
        EXPECT_EQ(parseError(std::string(100000, '[')), "too deeply nested at byte 1000");
    });
}

// One file together with the layout that must be detected in it and the text that must come back
// out.
struct LayoutCase {
    std::string name;
    std::string file;
    // Empty optional for a file on one line, which is written on one line again; otherwise the
    // whitespace that stands for one level.
    std::optional<std::string> indent;
    bool trailingNewline;
    std::string written;  // serialized(), before the caller adds the final line end
    std::string lineEnd = "\n";
};

// The indentation is the leading whitespace of the second line that is not empty. In the
// empty-lines case that line follows the brace and a blank line, which gives three spaces; if the
// line has no leading whitespace, two spaces are used. One-line files instead keep whether a space
// follows colons and commas, judged outside strings. The first LF or CR LF decides the line end
// for the whole output.
const std::vector<LayoutCase> kLayoutCases = {
    {"two spaces, one member per line",
     "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ],\n  \"c\": {},\n  \"d\": []\n}\n", "  ",
     true, "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ],\n  \"c\": {},\n  \"d\": []\n}"},
    {"four spaces", "{\n    \"a\": {\n        \"b\": 1\n    }\n}\n", "    ", true,
     "{\n    \"a\": {\n        \"b\": 1\n    }\n}"},
    {"tabs", "{\n\t\"a\": [\n\t\t1\n\t]\n}", "\t", false, "{\n\t\"a\": [\n\t\t1\n\t]\n}"},
    {"second line without leading whitespace", "{\n\"a\": 1}\n", "  ", true, "{\n  \"a\": 1\n}"},
    {"other spacing is laid out again", "{\"a\":[1,2],\n  \"b\" :\t\"x\"  }", "  ", false,
     "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": \"x\"\n}"},
    {"empty lines are skipped", "\n\n{\n\n   \"a\": 1\n}", "   ", false, "{\n   \"a\": 1\n}"},
    {"one line keeps its spacing", "{\"a\": 1, \"b\": [true, null]}\n", std::nullopt, true,
     R"({"a": 1, "b": [true, null]})"},
    {"one line without spaces", "{\"a\":1,\"b\":[true,null]}", std::nullopt, false,
     R"({"a":1,"b":[true,null]})"},
    {"spacing inside strings is not spacing", "{\"a:,\" :1 ,\"b\":2}", std::nullopt, false,
     R"({"a:,":1,"b":2})"},
    {"CR LF line ends are kept", "{\r\n  \"a\": 1,\r\n  \"b\": [2]\r\n}\r\n", "  ", true,
     "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    2\r\n  ]\r\n}", "\r\n"},
    {"a lone CR ends no line", "{\r  \"a\": 1\r}\n", std::nullopt, true, R"({"a": 1})"},
    {"the first line end is the file's", "{\r\n\"a\": 1}\n", "  ", true, "{\r\n  \"a\": 1\r\n}",
     "\r\n"},
};

TEST(JSONDocumentLayout, DetectsTheIndentationAndTheFinalLineFeed) {
    for (const LayoutCase& c : kLayoutCases) {
        // Both forms of parse() must detect the same layout and write the same text, whether or
        // not the source is kept.
        for (const JSONDocument& document :
             {JSONDocument::parse(c.file), parsedKeepingSource(c.file)}) {
            EXPECT_EQ(document.indent, c.indent) << c.name;
            EXPECT_EQ(document.trailingNewline, c.trailingNewline) << c.name;
            EXPECT_EQ(document.lineEnd, c.lineEnd) << c.name;
            EXPECT_EQ(document.serialized(), c.written) << c.name;
        }
    }
}

// The file already has the writer's own layout, so any difference in the output means that a
// scalar, a key or a duplicate was altered.
TEST(JSONDocumentRoundTrip, KeepsEveryScalarsTextEscapesAndDuplicateKeys) {
    const std::string file = "{\n"
                             "  \"caf\\u00e9\": \"caf\\u00E9\",\n"
                             "  \"a\\/b\": \"x\\/y\",\n"
                             "  \"n\": [\n"
                             "    1.50,\n"
                             "    1e3,\n"
                             "    -0,\n"
                             "    0x10,\n"
                             "    +1\n"
                             "  ],\n"
                             "  \"dup\": 1,\n"
                             "  \"dup\": \"\\ud83d\\ude00 \\\"quoted\\\"\",\n"
                             "  \"unicode\": \"h\xC3\xA9llo\",\n"
                             "  \"empty\": \"\"\n"
                             "}\n";
    JSONDocument document = JSONDocument::parse(file);
    ASSERT_TRUE(document.trailingNewline);
    EXPECT_EQ(document.serialized() + "\n", file);
    EXPECT_EQ(document.root.value("caf\u00e9")->stringValue(), "caf\u00e9");
    EXPECT_EQ(document.root.value("a/b")->raw(), R"("x\/y")");
    EXPECT_EQ(document.root.members()[1].rawKey, R"("a\/b")");
    // With duplicate keys value() gives the first match. Both members stay in the list in file
    // order, and the second dup is reached by its index, 4.
    EXPECT_EQ(document.root.value("dup")->literalText(), "1");
    EXPECT_EQ(document.root.members()[4].value.stringValue(), "\U0001F600 \"quoted\"");
}

TEST(JSONDocumentRoundTrip, ReparsingTheOutputGivesTheSameTreeAndText) {
    for (const LayoutCase& c : kLayoutCases) {
        JSONDocument document = JSONDocument::parse(c.file);
        // serialized() has no final line end, so trailingNewline may differ after the second parse
        // and is not compared.
        JSONDocument again = JSONDocument::parse(document.serialized());
        EXPECT_EQ(again.root, document.root) << c.name;
        EXPECT_EQ(again.indent, document.indent) << c.name;
        EXPECT_EQ(again.serialized(), document.serialized()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Large containers written as the writer would write them are copied from their source text.

// The same tree built by the program, which has no source text to copy from.
JSONNode rebuilt(const JSONNode& node) {
    // Copying the member list keeps each key's source text, and only the values are replaced by
    // rebuilt ones. Passing the list to object() makes a new container with no source text, which
    // forces it to be written token by token.
    if (node.isObject()) {
        std::vector<JSONNode::Member> members = node.members();
        for (auto& member : members)
            member.value = rebuilt(member.value);
        return JSONNode::object(members);
    }
    if (node.isArray()) {
        std::vector<JSONNode> elements = node.elements();
        for (auto& element : elements)
            element = rebuilt(element);
        return JSONNode::array(elements);
    }
    // Scalars are returned as they are, because their own text, such as 1.50e3, must appear in
    // both outputs.
    return node;
}

// What the document writes, and what it writes when every node is written token by token.
std::pair<std::string, std::string> writtenBothWays(const JSONDocument& document) {
    // The copy takes over indentation, line end and spacing, so the two outputs can differ only
    // through the way containers are written.
    JSONDocument tokenByToken = document;
    tokenByToken.root = rebuilt(document.root);
    return {document.serialized(), tokenByToken.serialized()};
}

// A file in the layout of `pretty` (with its line end) or on one line, with containers well past
// the size where they keep their source text, nested three deep.
std::string largeFile(std::optional<std::string> indent, const std::string& lineEnd = "\n",
                      bool spaced = false) {
    // An indented file has a space after every colon and none after commas, since a line break
    // follows them. The spaced flag therefore matters only on one line.
    const std::string colon = indent || spaced ? ": " : ":";
    const std::string comma = !indent && spaced ? ", " : ",";
    // Gives the line end followed by one indentation per level, or nothing for a one-line file.
    // With two spaces, depth 3 yields a line feed and six spaces.
    auto breakAt = [&](int depth) {
        if (!indent) return std::string();
        std::string text = lineEnd;
        for (int i = 0; i < depth; ++i)
            text += *indent;
        return text;
    };
    std::string file = "{" + breakAt(1) + "\"projects\"" + colon + "{";
    // Four projects of twelve entries make 48 entries, so each pattern inside an entry occurs
    // often enough for other tests to alter one deep in the file. The escapes, 1.50e3 and the
    // empty containers would reveal any text that was normalised on the way.
    for (int project = 0; project < 4; ++project) {
        if (project > 0) file += comma;
        file += breakAt(2) + "\"/home/ada/p" + std::to_string(project) + "\"" + colon + "[";
        for (int entry = 0; entry < 12; ++entry) {
            if (entry > 0) file += comma;
            file += breakAt(3) + "{" + breakAt(4) + "\"display\"" + colon +
                    "\"fix \\\"the\\\" parser \\u00e9\"" + comma + breakAt(4) + "\"n\"" + colon +
                    "1.50e3" + comma + breakAt(4) + "\"empty\"" + colon + "{}" + breakAt(3) + "}";
        }
        file += breakAt(2) + "]";
    }
    file += breakAt(1) + "}" + comma + breakAt(1) + "\"last\"" + colon + "[]" + breakAt(0) + "}";
    return file;
}

TEST(JSONDocumentSourceText, LargeContainersInTheFilesLayoutAreWrittenAsTheirSource) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"two spaces", largeFile("  ")},
        {"tabs", largeFile("\t")},
        {"CR LF", largeFile("    ", "\r\n")},
        {"one line", largeFile(std::nullopt)},
        {"one line, spaced", largeFile(std::nullopt, "\n", true)},
    };
    for (const auto& c : cases) {
        const JSONDocument document = parsedKeepingSource(c.file);
        const auto [written, tokenByToken] = writtenBothWays(document);
        EXPECT_EQ(written, c.file) << c.name;
        // The token-by-token output must match the file too; this shows that the source really is
        // in the writer's layout, which is the condition for copying it.
        EXPECT_EQ(tokenByToken, c.file) << c.name;
    }
}

TEST(JSONDocumentSourceText, AnyOtherSourceIsLaidOutAgain) {
    const std::string file = largeFile("  ");
    // Alters a single occurrence, passing over the first skip matches. With skip 30 it is the 31st
    // entry, the seventh of project p2, so the rest of the file stays in the writer's layout and
    // only the containers around the change deviate.
    auto replacedOnce = [&](const std::string& what, const std::string& by, std::size_t skip = 0) {
        std::string text = file;
        std::size_t at = text.find(what);
        for (std::size_t i = 0; i < skip; ++i)
            at = text.find(what, at + 1);
        // If the pattern isn't found, the position is npos and replace() throws, so a case can't
        // silently test an unchanged file.
        return text.replace(at, what.size(), by);
    };
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"a space before a colon", replacedOnce("\"n\": ", "\"n\" : ", 30)},
        {"two spaces after a colon", replacedOnce("\"n\": ", "\"n\":  ", 30)},
        {"a space before a comma", replacedOnce("1.50e3,", "1.50e3 ,", 30)},
        {"a trailing space", replacedOnce("1.50e3,\n", "1.50e3, \n", 30)},
        {"a tab in the indentation", replacedOnce("\n        \"n\"", "\n      \t\"n\"", 30)},
        {"one CR LF in a file of LF", replacedOnce(",\n", ",\r\n", 40)},
        {"a closing bracket out of place", replacedOnce("\n      }", "\n     }", 20)},
        {"an empty object with space inside", replacedOnce("{}", "{ }", 20)},
        {"ill-formed UTF-8 in a string", replacedOnce("parser", "pars\xC3r", 20)},
        {"ill-formed UTF-8 in a key", replacedOnce("\"display\"", "\"displ\xFF\"", 20)},
        {"ill-formed UTF-8 in a key before a spaced colon",
         replacedOnce("\"display\": ", "\"displ\xFF\" : ", 20)},
        {"one line in a pretty file", replacedOnce("[\n      {", "[{", 2)},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.file, file) << c.name;
        const JSONDocument document = parsedKeepingSource(c.file);
        const auto [written, tokenByToken] = writtenBothWays(document);
        EXPECT_EQ(written, tokenByToken) << c.name;
        // Equal outputs alone would also fit a writer that passed the deviation through. The
        // result must differ from the input as well, which shows that the spacing was laid out
        // again or the bad bytes repaired.
        EXPECT_NE(written, c.file) << c.name;
    }
}

TEST(JSONDocumentSourceText, ANodeWrittenInAnotherLayoutOrAtAnotherDepthIsLaidOutAgain) {
    const JSONDocument source = parsedKeepingSource(largeFile("  "));
    // The array of project p1, which sits two levels below the root in the source and is indented
    // for that depth.
    const JSONNode project = source.root.value("projects")->members()[1].value;

    JSONDocument moved = source;
    moved.root.setValue(project, "moved up");  // one level shallower than in the source
    JSONDocument nested = source;
    nested.root = JSONNode::object({{"down", source.root}});
    JSONDocument tabs = source;
    tabs.indent = "\t";
    JSONDocument crlf = source;
    crlf.lineEnd = "\r\n";
    JSONDocument oneLine = source;
    oneLine.indent = std::nullopt;
    JSONDocument fromOneLine = parsedKeepingSource(largeFile(std::nullopt));
    fromOneLine.spaceAfterComma = true;

    // Each variant breaks a different condition for copying: depth up or down, indentation, line
    // end, one line instead of several, or the space after commas. The list holds pointers so that
    // the documents themselves are examined, not copies.
    for (const JSONDocument* document : {&moved, &nested, &tabs, &crlf, &oneLine, &fromOneLine}) {
        const auto [written, tokenByToken] = writtenBothWays(*document);
        EXPECT_EQ(written, tokenByToken);
    }
    // In the tab layout the project key stands at depth 2 and its entries at depth 3, hence two
    // and three tabs.
    EXPECT_NE(tabs.serialized().find("\n\t\t\"/home/ada/p1\": [\n\t\t\t{"), std::string::npos);
    // Directly under the root, the entries have four spaces and their members six, where the
    // source has six and eight; copied text would keep the deeper indentation.
    EXPECT_NE(moved.serialized().find("\"moved up\": [\n    {\n      \"display\""),
              std::string::npos);
}

// Nodes built by the program have no source text, so quotes and escapes come from the writer: a"b
// is written as "a\"b". A literal is written exactly as given, which keeps 1.0 from becoming 1.
TEST(JSONDocumentSerialized, WritesBuiltNodesCompactAndPretty) {
    JSONDocument document;
    document.root = JSONNode::object({
        {"hooks", JSONNode::object({{"Stop", JSONNode::array({JSONNode::string("a\"b")})}})},
        {"empty", JSONNode::array()},
        {"n", JSONNode::literal("1.0")},
    });
    EXPECT_EQ(document.serialized(), R"({"hooks":{"Stop":["a\"b"]},"empty":[],"n":1.0})");
    // Setting the indentation is enough to switch the same tree to several lines. Empty containers
    // stay closed on one line in this layout too.
    document.indent = "  ";
    EXPECT_EQ(document.serialized(), "{\n"
                                     "  \"hooks\": {\n"
                                     "    \"Stop\": [\n"
                                     "      \"a\\\"b\"\n"
                                     "    ]\n"
                                     "  },\n"
                                     "  \"empty\": [],\n"
                                     "  \"n\": 1.0\n"
                                     "}");
}

// A document is usable before anything is assigned to it: its root is the null literal, and the
// caller is told to add no final line end.
TEST(JSONDocumentSerialized, ADefaultDocumentIsNullWrittenCompactly) {
    JSONDocument document;
    EXPECT_EQ(document.serialized(), "null");
    EXPECT_FALSE(document.trailingNewline);
}

}  // namespace
}  // namespace tovo
