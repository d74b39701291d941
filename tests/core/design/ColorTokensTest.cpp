/*
 * Checks the colour tokens: reading hex values, choosing between light and dark, fading the ink by
 * level and the five steps of the heat ramp. Beside a few fixed colours, the tests hold relations
 * between tokens, such as order and distinctness, so changing one token can fail a test about its
 * neighbours.
 */
#include "core/design/ColorTokens.h"

#include <array>
#include <ostream>

#include <gtest/gtest.h>

namespace tovo {

// GoogleTest finds this through the namespace of its argument, so it must stay in tovo and outside
// the unnamed namespace. The int{} makes a component held in a byte print as a number and not as a
// character.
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

// Ordered from strongest to weakest; the fading test compares neighbours and relies on this order.
constexpr std::array<InkLevel, 4> inkLevels{InkLevel::strong, InkLevel::body, InkLevel::label,
                                            InkLevel::faint};

TEST(Color, ReadsHexTripletsAndScalesComponentsBy255) {
    constexpr Color color = Color::hex(0x80FF01, 0.5);
    // Three different components, 80, FF and 01, would reveal swapped channels. The static_assert
    // also requires hex to work at compile time.
    static_assert(color.red == 0x80 && color.green == 0xFF && color.blue == 0x01);
    EXPECT_DOUBLE_EQ(color.redComponent(), 128.0 / 255.0);
    EXPECT_DOUBLE_EQ(color.greenComponent(), 1.0);
    EXPECT_DOUBLE_EQ(color.blueComponent(), 1.0 / 255.0);
    EXPECT_EQ(color.alpha, 0.5);
    EXPECT_EQ(Color::hex(0x1D1C1A).alpha, 1.0);
    EXPECT_NE(color, color.withAlpha(0.4));
}

TEST(DynamicColor, ResolvesDarkOnlyInTheDarkAppearance) {
    // In dark appearance the accent is #A9C25D and text on it #1D1C1A.
    EXPECT_EQ(ColorTokens::accent.resolved(Appearance::dark), Color::hex(0xA9C25D));
    EXPECT_EQ(ColorTokens::onAccent.resolved(Appearance::dark), Color::hex(0x1D1C1A));
    EXPECT_EQ(ColorTokens::accent.resolved(Appearance::light), Color::hex(0x4D6A1C));
}

TEST(InkToken, StrongIsTheInkTokenItself) {
    // ink can be called with a level and is also a colour itself; the cast picks out the colour
    // for the comparison.
    EXPECT_EQ(ColorTokens::ink(InkLevel::strong),
              static_cast<const DynamicColor&>(ColorTokens::ink));
}

TEST(InkToken, KeepsTheInkColourAndOnlyFadesIt) {
    for (InkLevel level : inkLevels) {
        const DynamicColor ink = ColorTokens::ink(level);
        // Setting alpha to 1 undoes the fade and leaves the bare colour. This matches only while
        // the base ink is opaque.
        EXPECT_EQ(ink.light.withAlpha(1), ColorTokens::ink.light);
        EXPECT_EQ(ink.dark.withAlpha(1), ColorTokens::ink.dark);
        EXPECT_EQ(ink.light.alpha, ColorTokens::inkAlpha(level).light);
        EXPECT_EQ(ink.dark.alpha, ColorTokens::inkAlpha(level).dark);
    }
}

TEST(InkToken, FadesStrictlyFromStrongToFaintAndMoreSoInTheDark) {
    // Starts at 1 because each level is compared with the one before it. Strong itself is
    // therefore not required to be fainter in the dark.
    for (std::size_t i = 1; i < inkLevels.size(); ++i) {
        const ColorTokens::InkAlpha weaker = ColorTokens::inkAlpha(inkLevels[i]);
        const ColorTokens::InkAlpha stronger = ColorTokens::inkAlpha(inkLevels[i - 1]);
        EXPECT_LT(weaker.light, stronger.light);
        EXPECT_LT(weaker.dark, stronger.dark);
        EXPECT_LT(weaker.dark, weaker.light);
        EXPECT_GT(weaker.dark, 0);
    }
}

TEST(HeatRamp, LevelsOutsideTheRampTakeItsNearestEnd) {
    // Levels are clamped rather than wrapped: -1 gives step 0, and 5 gives step 4.
    EXPECT_EQ(ColorTokens::heat(-1), ColorTokens::heat(0));
    EXPECT_EQ(ColorTokens::heat(-1000), ColorTokens::heat(0));
    EXPECT_EQ(ColorTokens::heat(5), ColorTokens::heat(4));
    EXPECT_EQ(ColorTokens::heat(1000), ColorTokens::heat(4));
    for (int level = 0; level < 5; ++level) {
        EXPECT_EQ(ColorTokens::heat(level),
                  ColorTokens::heatRamp.at(static_cast<std::size_t>(level)));
    }
}

TEST(HeatRamp, EmptyStepIsFaintInkAndTheFullestIsTheAccentFill) {
    EXPECT_EQ(ColorTokens::heat(0).light, ColorTokens::ink.light.withAlpha(0.07));
    EXPECT_EQ(ColorTokens::heat(0).dark, ColorTokens::ink.dark.withAlpha(0.07));
    EXPECT_EQ(ColorTokens::heat(4), ColorTokens::accentFill);
}

TEST(HeatRamp, StepsAboveZeroAreOpaqueAndDistinct) {
    for (int level = 1; level < 5; ++level) {
        EXPECT_EQ(ColorTokens::heat(level).light.alpha, 1.0) << level;
        EXPECT_EQ(ColorTokens::heat(level).dark.alpha, 1.0) << level;
        EXPECT_NE(ColorTokens::heat(level), ColorTokens::heat(level - 1)) << level;
    }
    EXPECT_LT(ColorTokens::heat(0).light.alpha, 1.0);
    EXPECT_LT(ColorTokens::heat(0).dark.alpha, 1.0);
}

// Each step is stronger than the one before: darker on the light panel, brighter on the dark one.
TEST(HeatRamp, StepsGrowStrongerInBothAppearances) {
    // Starts at 2 to keep step 0 out of the comparison: it is ink at 0.07 alpha, so its channels
    // alone do not show how strong it looks. Each of the three channels has to move, not just the
    // overall brightness.
    for (int level = 2; level < 5; ++level) {
        const DynamicColor step = ColorTokens::heat(level);
        const DynamicColor before = ColorTokens::heat(level - 1);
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
