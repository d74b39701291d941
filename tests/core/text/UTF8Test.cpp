/*
 * Runs a table of byte strings through repairedUTF8 and expects valid text back unchanged, with
 * U+FFFD standing in for bytes that cannot be decoded.
 */
#include "core/text/UTF8.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovo {
namespace {

TEST(RepairedUTF8, ReplacesEachMaximalInvalidSequence) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string r = "\xEF\xBF\xBD";
    // The literal after \xFF is split because a hex escape takes in following hex digits: \xFFb
    // would be one escape.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE2\x82", r},  // truncated at the end: one replacement
        {"\xE2\x82"
         "x",
         r + "x"},
        {"\xC0\xAF", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(repairedUTF8(bytes), text);
}

}  // namespace
}  // namespace tovo
