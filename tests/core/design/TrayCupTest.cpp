#include "core/design/TrayCup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <gtest/gtest.h>

namespace tovo {
namespace {

constexpr Color ink = Color::hex(0x232629);
constexpr Color halo = Color::hex(0xF5F4F0, 0.9);

double linear(double component) {
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b) {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The pixels that stand out from the panel by at least 3:1, once the cup is laid over it.
int standingOut(const TrayCup& cup, Color panel) {
    const double back =
        luminance(panel.redComponent(), panel.greenComponent(), panel.blueComponent());
    int count = 0;
    for (std::size_t i = 0; i + 3 < cup.argb.size(); i += 4) {
        const double alpha = cup.argb[i] / 255.0;
        const auto over = [&](std::uint8_t value, double under) {
            return value / 255.0 * alpha + under * (1 - alpha);
        };
        const double front = luminance(over(cup.argb[i + 1], panel.redComponent()),
                                       over(cup.argb[i + 2], panel.greenComponent()),
                                       over(cup.argb[i + 3], panel.blueComponent()));
        const double ratio = (std::max(front, back) + 0.05) / (std::min(front, back) + 0.05);
        if (ratio >= 3) ++count;
    }
    return count;
}

struct PanelCase {
    const char* name;
    Color panel;
};

class TrayCupOnPanels : public testing::TestWithParam<PanelCase> {};

// The one pixmap a tray may draw must read on light and dark panels, in both states and at
// the sizes trays use.
TEST_P(TrayCupOnPanels, StandsOutInBothStates) {
    for (const int side : {16, 22, 32}) {
        for (const bool on : {false, true}) {
            const TrayCup cup = TrayCup::draw(side, on, ink, halo);
            ASSERT_EQ(cup.argb.size(), static_cast<std::size_t>(side * side * 4));
            EXPECT_GE(standingOut(cup, GetParam().panel), side * side / 8)
                << side << " px, " << (on ? "on" : "off");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, TrayCupOnPanels,
                         testing::Values(PanelCase{"white", Color::hex(0xFFFFFF)},
                                         PanelCase{"light", Color::hex(0xF2F2F2)},
                                         PanelCase{"dark", Color::hex(0x1E1E1E)},
                                         PanelCase{"black", Color::hex(0x000000)}),
                         [](const testing::TestParamInfo<PanelCase>& panel) {
                             return std::string(panel.param.name);
                         });

TEST(TrayCup, OnFillsTheCupThatOffLeavesEmpty) {
    const TrayCup on = TrayCup::draw(22, true, ink, halo.withAlpha(0));
    const TrayCup off = TrayCup::draw(22, false, ink, halo.withAlpha(0));
    const auto opaque = [](const TrayCup& cup) {
        int count = 0;
        for (std::size_t i = 0; i < cup.argb.size(); i += 4)
            count += cup.argb[i] > 128 ? 1 : 0;
        return count;
    };
    // Off keeps the wall, lid and sleeve: a cup, not a faint outline.
    EXPECT_GT(opaque(off), 22 * 22 / 5);
    EXPECT_GT(opaque(on), opaque(off) + 22);
    // Without a halo, nothing is drawn but the ink.
    for (std::size_t i = 0; i < on.argb.size(); i += 4) {
        if (on.argb[i] == 0) continue;
        EXPECT_EQ(on.argb[i + 1], ink.red);
        EXPECT_EQ(on.argb[i + 3], ink.blue);
    }
}

TEST(TrayCup, NoSideNoPixels) {
    const TrayCup cup = TrayCup::draw(0, true, ink, halo);
    EXPECT_EQ(cup.side, 0);
    EXPECT_TRUE(cup.argb.empty());
}

}  // namespace
}  // namespace tovo
