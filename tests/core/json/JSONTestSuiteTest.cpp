// The parsing cases of nst/JSONTestSuite (../shared/data/JSONTestSuite, see its README): every
// file is handled without a crash or a hang; y_ files parse and round-trip; n_ files are refused
// with one of the parser's error texts, except the literal forms the document admits by design.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JSONPrinting.h"
#include "core/json/JSONDocument.h"

namespace tovo {
namespace {

namespace fs = std::filesystem;

// One case of the suite: the file name, whose prefix tells the expected outcome, and its content
// byte for byte.
struct SuiteFile {
    std::string name;
    std::string bytes;
};

// Reads the whole folder into memory, sorted by name because a directory iterator promises no
// order. A missing folder gives an empty list, which the tests turn into a skip instead of a
// failure.
std::vector<SuiteFile> suiteFiles() {
    fs::path folder = fs::path(TOVO_SHARED_DATA_DIR) / "JSONTestSuite" / "test_parsing";
    std::vector<SuiteFile> files;
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // Binary mode keeps the bytes as they are on disk, which matters for files with invalid
        // UTF-8 or NULs and for the byte offsets in error messages.
        std::ifstream in(entry.path(), std::ios::binary);
        // A stream buffer iterator doesn't skip whitespace as a formatted read would, so files
        // made of blanks arrive complete.
        files.push_back({entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), {})});
    }
    std::sort(files.begin(), files.end(),
              [](const SuiteFile& a, const SuiteFile& b) { return a.name < b.name; });
    return files;
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would go on with no files.
#define TOVO_REQUIRE_SUITE(files)                                                                  \
    if ((files).empty()) GTEST_SKIP() << "no JSONTestSuite under " TOVO_SHARED_DATA_DIR;

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // never scanned.
    return text.rfind(prefix, 0) == 0;
}

// The n_ files that parse, each a one-element array of a token that is not a JSON number but
// that strtod reads whole in the C locale, which the document admits by design: the text is kept,
// never converted.
const std::map<std::string, std::string> kAdmittedTokens = {
    {"n_number_+1.json", "+1"},                            // a leading plus sign
    {"n_number_+Inf.json", "+Inf"},                        // infinity, any case, signed
    {"n_number_-01.json", "-01"},                          // leading zeros
    {"n_number_-2..json", "-2."},                          // a point without fraction digits
    {"n_number_-NaN.json", "-NaN"},                        // not a number, signed
    {"n_number_.2e-3.json", ".2e-3"},                      // no integer digits
    {"n_number_0.e1.json", "0.e1"},                        // a point without fraction digits
    {"n_number_2.e+3.json", "2.e+3"},                      //
    {"n_number_2.e-3.json", "2.e-3"},                      //
    {"n_number_2.e3.json", "2.e3"},                        //
    {"n_number_Inf.json", "Inf"},                          //
    {"n_number_NaN.json", "NaN"},                          //
    {"n_number_hex_1_digit.json", "0x1"},                  // a hexadecimal form
    {"n_number_hex_2_digits.json", "0x42"},                //
    {"n_number_infinity.json", "Infinity"},                //
    {"n_number_minus_infinity.json", "-Infinity"},         //
    {"n_number_neg_int_starting_with_zero.json", "-012"},  // leading zeros
    {"n_number_neg_real_without_int_part.json", "-.123"},  // no integer digits
    {"n_number_real_without_fractional_part.json", "1."},  //
    {"n_number_starting_with_dot.json", ".123"},           //
    {"n_number_with_leading_zero.json", "012"},            //
};

// Exact texts for a sample of the refused files, checked by hand against the parser's rules.
const std::map<std::string, std::string> kRefusals = {
    {"n_array_1_true_without_comma.json", "expected , or ] at byte 3"},
    {"n_array_comma_after_close.json", "trailing characters at byte 4"},
    {"n_array_double_comma.json", "unexpected character at byte 3"},
    {"n_array_extra_comma.json", "unexpected character at byte 4"},
    {"n_array_incomplete.json", "unexpected end at byte 4"},
    {"n_array_inner_array_no_comma.json", "unexpected 3[4 at byte 4"},
    {"n_array_just_minus.json", "unexpected - at byte 2"},
    {"n_array_spaces_vertical_tab_formfeed.json", "control character in string at byte 2"},
    {"n_incomplete_true.json", "unexpected tru at byte 4"},
    {"n_multidigit_number_then_00.json", std::string("unexpected 123\0 at byte 4", 25)},
    {"n_number_0.3e+.json", "unexpected 0.3e+ at byte 6"},
    {"n_number_1_000.json", "expected , or ] at byte 3"},
    {"n_number_invalid-utf-8-in-int.json", "unexpected 0\uFFFD at byte 3"},
    {"n_number_with_alpha_char.json", "unexpected 1.8011670033376514H-308 at byte 24"},
    {"n_object_comma_instead_of_colon.json", "expected : at byte 4"},
    {"n_object_double_colon.json", "unexpected :\"b\" at byte 9"},
    {"n_object_garbage_at_end.json", "expected , or } at byte 9"},
    {"n_object_lone_continuation_byte_in_key_and_trailing_comma.json", "expected a key at byte 9"},
    {"n_object_missing_value.json", "unexpected end at byte 5"},
    {"n_object_non_string_key.json", "expected a key at byte 1"},
    {"n_object_trailing_comma.json", "expected a key at byte 8"},
    {"n_object_unterminated-value.json", "unterminated string at byte 7"},
    {"n_single_space.json", "unexpected end at byte 1"},
    {"n_string_1_surrogate_then_escape.json", "unterminated string at byte 11"},
    {"n_string_1_surrogate_then_escape_u1.json", "bad \\u escape at byte 10"},
    {"n_string_backslash_00.json", "bad escape at byte 4"},
    {"n_string_escape_x.json", "bad escape at byte 4"},
    {"n_string_incomplete_surrogate_escape_invalid.json", "bad escape at byte 16"},
    {"n_string_unescaped_newline.json", "control character in string at byte 5"},
    {"n_string_unescaped_tab.json", "control character in string at byte 2"},
    {"n_string_unicode_CapitalU.json", "bad escape at byte 3"},
    {"n_structure_100000_opening_arrays.json", "too deeply nested at byte 1000"},
    {"n_structure_end_array.json", "unexpected character at byte 0"},
    {"n_structure_no_data.json", "unexpected end at byte 0"},
    {"n_structure_open_array_object.json", "too deeply nested at byte 2500"},
    {"n_structure_open_object.json", "expected a key at byte 1"},
    {"n_structure_trailing_#.json", "trailing characters at byte 9"},
    {"n_structure_whitespace_formfeed.json", "unexpected \f at byte 2"},
};

// "<one of the parser's texts> at byte <offset>".
bool followsThePart(const std::string& message, std::size_t inputSize) {
    // Group 1 is the error text, group 2 the last character of a quoted token, and group 3 the
    // offset. The alternative with the line break is needed because a dot doesn't match one and a
    // refused token may contain it. Being static, the expression is compiled only once.
    static const std::regex form(
        R"(^(unexpected end|expected a key|expected :|expected , or \}|expected , or \]|)"
        R"(unterminated string|control character in string|bad escape|bad \\u escape|)"
        R"(trailing characters|too deeply nested|unexpected (.|\n)*) at byte ([0-9]+)$)");
    std::smatch match;
    if (!std::regex_match(message, match, form)) return false;
    // The offset may equal the size, since an error at the end of the input points just past the
    // last byte: the single-space file is one byte long and fails at byte 1.
    return std::stoull(match[3].str()) <= inputSize;
}

// Writes, reads back and writes again: the same tree and the same text.
void expectRoundTrip(const SuiteFile& file, const JSONDocument& document) {
    // The written text isn't compared with the file's own bytes, only with a second writing. The
    // trees must match in their raw texts too, because node equality includes those.
    std::string written = document.serialized();
    JSONDocument again = JSONDocument::parse(written);
    EXPECT_EQ(again.root, document.root) << file.name;
    EXPECT_EQ(again.serialized(), written) << file.name;
}

TEST(JSONTestSuite, HoldsTheWholeSuite) {
    std::vector<SuiteFile> files = suiteFiles();
    TOVO_REQUIRE_SUITE(files);
    // Guards against an incomplete copy of the suite, with which the other tests would pass while
    // checking less.
    EXPECT_EQ(files.size(), 318u);
}

TEST(JSONTestSuite, EveryYFileParsesAndRoundTrips) {
    std::vector<SuiteFile> files = suiteFiles();
    TOVO_REQUIRE_SUITE(files);
    int count = 0;
    for (const SuiteFile& file : files) {
        if (!startsWith(file.name, "y_")) continue;
        ++count;
        try {
            // A refusal on the first parse or on reading the written text back ends in the handler
            // below, which names the file and lets the loop go on.
            expectRoundTrip(file, JSONDocument::parse(file.bytes));
        } catch (const JSONParseError& error) {
            ADD_FAILURE() << file.name << ": " << error.message;
        }
    }
    // Shows that the prefix filter really selected files; a loop that matched nothing would
    // otherwise pass.
    EXPECT_EQ(count, 95);
}

TEST(JSONTestSuite, EveryNFileIsRefusedButTheAdmittedLiterals) {
    std::vector<SuiteFile> files = suiteFiles();
    TOVO_REQUIRE_SUITE(files);
    // Collects the files that parsed, so that the comparison after the loop works in both
    // directions: an unlisted file that parses fails, and so does a listed one that is refused.
    std::set<std::string> admitted;
    // Collects the names from kRefusals that were met as refusals, to find entries that were never
    // checked.
    std::set<std::string> refusalsSeen;
    for (const SuiteFile& file : files) {
        if (!startsWith(file.name, "n_")) continue;
        try {
            JSONDocument document = JSONDocument::parse(file.bytes);
            admitted.insert(file.name);
            auto token = kAdmittedTokens.find(file.name);
            if (token == kAdmittedTokens.end()) {
                // Recording a failure doesn't leave the loop body. The continue is needed because
                // token is the end iterator here and must not be dereferenced below.
                ADD_FAILURE() << file.name << " parsed but must be refused";
                continue;
            }
            // The literal must hold the token's own text: the file with 0x42 gives the literal
            // 0x42, not 66.
            EXPECT_EQ(document.root, JSONNode::array({JSONNode::literal(token->second)}));
            expectRoundTrip(file, document);
        } catch (const JSONParseError& error) {
            // Each refusal has to follow the general form; the exact text is compared only for the
            // files sampled in kRefusals.
            EXPECT_TRUE(followsThePart(error.message, file.bytes.size()))
                << file.name << ": " << error.message;
            auto expected = kRefusals.find(file.name);
            if (expected != kRefusals.end()) {
                refusalsSeen.insert(file.name);
                // Both sides are std::string, so a NUL inside the message takes part in the
                // comparison. The entry for 123 followed by a NUL gives its length for that
                // reason: 14 + 1 + 10 = 25 characters.
                EXPECT_EQ(error.message, expected->second) << file.name;
            }
        }
    }
    std::set<std::string> expectedAdmitted;
    // Only the names are needed here; the tokens were already compared inside the loop.
    for (const auto& [name, token] : kAdmittedTokens)
        expectedAdmitted.insert(name);
    EXPECT_EQ(admitted, expectedAdmitted);
    // Falls short when a name in kRefusals is misspelled, its file is absent, or the file parsed,
    // none of which the loop reports as an unused entry.
    EXPECT_EQ(refusalsSeen.size(), kRefusals.size());
}

// The suite leaves the outcome of i_ files to the parser, so either result passes, as long as an
// accepted file round-trips and a refusal has a well-formed message.
TEST(JSONTestSuite, EveryIFileEitherParsesAndRoundTripsOrIsRefused) {
    std::vector<SuiteFile> files = suiteFiles();
    TOVO_REQUIRE_SUITE(files);
    for (const SuiteFile& file : files) {
        if (!startsWith(file.name, "i_")) continue;
        try {
            expectRoundTrip(file, JSONDocument::parse(file.bytes));
        } catch (const JSONParseError& error) {
            EXPECT_TRUE(followsThePart(error.message, file.bytes.size()))
                << file.name << ": " << error.message;
        }
    }
}

}  // namespace
}  // namespace tovo
