#include "core/design/MicroLabel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace tovo {
namespace {

struct Case {
    std::string text;
    std::string shown;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << '"' << c.text << "\" -> \"" << c.shown << '"';
}

class MicroLabelText : public testing::TestWithParam<Case> {};

TEST_P(MicroLabelText, IsShownUpperCased) {
    EXPECT_EQ(MicroLabel(GetParam().text).displayText(), GetParam().shown);
    EXPECT_EQ(MicroLabel::upperCased(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MicroLabelText,
    testing::ValuesIn(std::vector<Case>{
        {"", ""},
        {"Needs approval", "NEEDS APPROVAL"},
        {"ALL", "ALL"},
        {"Week", "WEEK"},
        // The middle dot is not a letter and stays.
        {"Paused · low battery", "PAUSED · LOW BATTERY"},
        // Latin letters with accents, precomposed and with a combining acute (U+0301).
        {"café déjà", "CAFÉ DÉJÀ"},
        {"cafe\u0301", "CAFE\u0301"},
        // Full case mapping: one letter can become two or three.
        {"Straße", "STRASSE"},
        {"\uFB01le", "FILE"},              // the ligature fi
        {"\u01F0", "J\u030C"},             // j with caron: J and a combining caron
        {"\u0390", "\u0399\u0308\u0301"},  // iota with dialytika and tonos
        // Greek final and medial sigma both become capital sigma.
        {"σοφός", "ΣΟΦΌΣ"},
        // Cyrillic and Armenian.
        {"история", "ИСТОРИЯ"},
        {"աբ", "ԱԲ"},
        // Scripts without case, digits and emoji stay as they are.
        {"日本 12:30", "日本 12:30"},
        {"ok 🍵", "OK 🍵"},
        // Ill-formed UTF-8 comes out as U+FFFD.
        {"a\xFFz", "A\uFFFDZ"},
    }));

// The rule does not follow the user's locale: under Turkish or Azerbaijani, i still becomes I
// (not İ).
TEST(MicroLabel, UpperCasesIndependentlyOfTheDefaultLocale) {
    struct RestoreDefault {
        icu::Locale saved = icu::Locale::getDefault();
        RestoreDefault() = default;
        RestoreDefault(const RestoreDefault&) = delete;
        RestoreDefault& operator=(const RestoreDefault&) = delete;
        RestoreDefault(RestoreDefault&&) = delete;
        RestoreDefault& operator=(RestoreDefault&&) = delete;
        ~RestoreDefault() {
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale::setDefault(saved, status);
        }
    } restore;
    UErrorCode status = U_ZERO_ERROR;
    for (const char* name : {"tr_TR", "az_AZ"}) {
        icu::Locale::setDefault(icu::Locale(name), status);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(MicroLabel("istanbul").displayText(), "ISTANBUL") << name;
        EXPECT_EQ(MicroLabel("ı").displayText(), "I") << name;  // dotless i
        EXPECT_EQ(MicroLabel("i\u0307").displayText(), "I\u0307") << name;
    }
}

TEST(MicroLabel, KeepsItsTextAsGiven) {
    const MicroLabel label("Current session");
    EXPECT_EQ(label.text, "Current session");
    EXPECT_EQ(label, MicroLabel("Current session"));
    EXPECT_NE(label, MicroLabel("CURRENT SESSION"));
}

}  // namespace
}  // namespace tovo
