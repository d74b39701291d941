/*
 * Checks the colour values and the design tokens built from them: parsing of hex triplets, the
 * choice between light and dark, the fading of ink by level and the five-step heat ramp. The token
 * tests mostly compare tokens with each other, so a palette can change as long as the relations
 * hold; a few accent colours and the alpha of the empty heat step are pinned to exact values. The
 * printers come first and sit outside the unnamed namespace, beside the types they print.
 */
#include <array>
#include <ostream>

#include <gtest/gtest.h>

#include "core/design/Tovo.h"

namespace tovo {

// Found by GoogleTest through the namespace of Color. int{} makes the channels print as numbers
// even when they are stored as bytes, which a stream would write as characters.
void PrintTo(const Color& color, std::ostream* out) {
    *out << "rgb(" << int{color.red} << ", " << int{color.green} << ", " << int{color.blue}
         << ") at " << color.alpha;
}

void PrintTo(const DynamicColor& color, std::ostream* out) {
    *out << "light ";
    PrintTo(color.light, out);
    *out << ", dark ";
    PrintTo(color.dark, out);
}

namespace {

// Ordered from strongest to faintest. The fading test compares neighbours in this array, so the
// order matters, and a level left out here is not covered by the loops.
constexpr std::array<InkLevel, 4> inkLevels{InkLevel::strong, InkLevel::body, InkLevel::label,
                                            InkLevel::faint};

TEST(Color, ReadsHexTripletsAndScalesComponentsBy255) {
    // constexpr together with the static_assert proves that parsing works at compile time.
    // 0x80FF01 splits into red 128, green 255 and blue 1.
    constexpr Color color = Color::hex(0x80FF01, 0.5);
    static_assert(color.red == 0x80 && color.green == 0xFF && color.blue == 0x01);
    EXPECT_DOUBLE_EQ(color.redComponent(), 128.0 / 255.0);
    EXPECT_DOUBLE_EQ(color.greenComponent(), 1.0);
    EXPECT_DOUBLE_EQ(color.blueComponent(), 1.0 / 255.0);
    EXPECT_EQ(color.alpha, 0.5);
    EXPECT_EQ(Color::hex(0x1D1C1A).alpha, 1.0);
    // Equality takes alpha into account: the two colours differ in nothing else.
    EXPECT_NE(color, color.withAlpha(0.4));
}

TEST(DynamicColor, ResolvesDarkOnlyInTheDarkAppearance) {
    // In dark appearance the accent is #A9C25D and text on it #1D1C1A.
    EXPECT_EQ(Tovo::accent.resolved(Appearance::dark), Color::hex(0xA9C25D));
    EXPECT_EQ(Tovo::onAccent.resolved(Appearance::dark), Color::hex(0x1D1C1A));
    EXPECT_EQ(Tovo::accent.resolved(Appearance::light), Color::hex(0x4D6A1C));
}

TEST(TovoInk, StrongIsTheInkTokenItself) {
    // Tovo::ink can be called with a level and also be used as a colour. The cast picks the plain
    // colour, so both sides are compared as DynamicColor.
    EXPECT_EQ(Tovo::ink(InkLevel::strong), static_cast<const DynamicColor&>(Tovo::ink));
}

TEST(TovoInk, KeepsTheInkColourAndOnlyFadesIt) {
    for (InkLevel level : inkLevels) {
        const DynamicColor ink = Tovo::ink(level);
        // Setting alpha back to 1 undoes the fade, so this holds only if the level left the
        // channels alone and the ink token itself is opaque.
        EXPECT_EQ(ink.light.withAlpha(1), Tovo::ink.light);
        EXPECT_EQ(ink.dark.withAlpha(1), Tovo::ink.dark);
        EXPECT_EQ(ink.light.alpha, Tovo::inkAlpha(level).light);
        EXPECT_EQ(ink.dark.alpha, Tovo::inkAlpha(level).dark);
    }
}

TEST(TovoInk, FadesStrictlyFromStrongToFaintAndMoreSoInTheDark) {
    // Starts at 1 because each level is compared with the one before it. The check that dark is
    // fainter than light therefore leaves out the strong level.
    for (std::size_t i = 1; i < inkLevels.size(); ++i) {
        const Tovo::InkAlpha weaker = Tovo::inkAlpha(inkLevels[i]);
        const Tovo::InkAlpha stronger = Tovo::inkAlpha(inkLevels[i - 1]);
        EXPECT_LT(weaker.light, stronger.light);
        EXPECT_LT(weaker.dark, stronger.dark);
        EXPECT_LT(weaker.dark, weaker.light);
        EXPECT_GT(weaker.dark, 0);
    }
}

TEST(TovoHeat, LevelsOutsideTheRampTakeItsNearestEnd) {
    EXPECT_EQ(Tovo::heat(-1), Tovo::heat(0));
    EXPECT_EQ(Tovo::heat(-1000), Tovo::heat(0));
    EXPECT_EQ(Tovo::heat(5), Tovo::heat(4));
    EXPECT_EQ(Tovo::heat(1000), Tovo::heat(4));
    for (int level = 0; level < 5; ++level) {
        // at() throws if the ramp has fewer than five steps, so a shortened ramp fails the test
        // instead of being read past its end.
        EXPECT_EQ(Tovo::heat(level), Tovo::heatRamp.at(static_cast<std::size_t>(level)));
    }
}

TEST(TovoHeat, EmptyStepIsFaintInkAndTheFullestIsTheAccentFill) {
    EXPECT_EQ(Tovo::heat(0).light, Tovo::ink.light.withAlpha(0.07));
    EXPECT_EQ(Tovo::heat(0).dark, Tovo::ink.dark.withAlpha(0.07));
    EXPECT_EQ(Tovo::heat(4), Tovo::accentFill);
}

TEST(TovoHeat, StepsAboveZeroAreOpaqueAndDistinct) {
    for (int level = 1; level < 5; ++level) {
        EXPECT_EQ(Tovo::heat(level).light.alpha, 1.0) << level;
        EXPECT_EQ(Tovo::heat(level).dark.alpha, 1.0) << level;
        // Compares neighbours, so level 1 is also checked against the translucent empty step.
        EXPECT_NE(Tovo::heat(level), Tovo::heat(level - 1)) << level;
    }
    EXPECT_LT(Tovo::heat(0).light.alpha, 1.0);
    EXPECT_LT(Tovo::heat(0).dark.alpha, 1.0);
}

// Each step is stronger than the one before: darker on the light panel, brighter on the dark one.
TEST(TovoHeat, StepsGrowStrongerInBothAppearances) {
    // Starts at 2 because step 0 is ink at an alpha of 0.07: its channels are those of the full
    // ink and say nothing about how strong the step looks on a panel.
    for (int level = 2; level < 5; ++level) {
        const DynamicColor step = Tovo::heat(level);
        const DynamicColor before = Tovo::heat(level - 1);
        EXPECT_LT(step.light.red, before.light.red) << level;
        EXPECT_LT(step.light.green, before.light.green) << level;
        EXPECT_LT(step.light.blue, before.light.blue) << level;
        EXPECT_GT(step.dark.red, before.dark.red) << level;
        EXPECT_GT(step.dark.green, before.dark.green) << level;
        EXPECT_GT(step.dark.blue, before.dark.blue) << level;
    }
}

}  // namespace
}  // namespace tovo
