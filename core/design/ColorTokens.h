#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/design/Color.h"

namespace tovo {

// How strongly ink is laid on, strongest first.
enum class InkLevel { strong, body, label, faint };

// The colour tokens of the interface, with their light and dark sRGB values.
namespace ColorTokens {

inline constexpr DynamicColor panel{Color::hex(0xF5F4F0), Color::hex(0x191917)};
inline constexpr DynamicColor panelAlt{Color::hex(0xE8E6E0), Color::hex(0x24231F)};
inline constexpr DynamicColor accent{Color::hex(0x4D6A1C), Color::hex(0xA9C25D)};
inline constexpr DynamicColor accentFill{Color::hex(0x5F7D1C), Color::hex(0x8FAE3E)};
inline constexpr DynamicColor onAccent{Color::hex(0xFFFFFF), Color::hex(0x1D1C1A)};
// The liquid and its foam in the cup glyph: the same in both appearances.
inline constexpr Color matcha = Color::hex(0x8FAE3E);
inline constexpr Color froth = Color::hex(0xC3D68A);
inline constexpr DynamicColor alarm{Color::hex(0xB8402F), Color::hex(0xE0705C)};
inline constexpr DynamicColor line{Color::hex(0x1D1C1A, 0.13), Color::hex(0xF1EFEA, 0.14)};
inline constexpr DynamicColor hair{Color::hex(0x1D1C1A, 0.07), Color::hex(0xF1EFEA, 0.08)};

// The alpha of ink at a level, in each appearance.
struct InkAlpha {
    double light = 1;
    double dark = 1;

    bool operator==(const InkAlpha&) const = default;
};

constexpr InkAlpha inkAlpha(InkLevel level) {
    switch (level) {
    case InkLevel::strong:
        return {1, 1};
    case InkLevel::body:
        return {0.86, 0.74};
    case InkLevel::label:
        return {0.66, 0.56};
    case InkLevel::faint:
        return {0.45, 0.34};
    }
    return {1, 1};
}

// `ColorTokens::ink` is the strongest ink, a token like the others; `ColorTokens::ink(level)` is
// the same ink at the level's alphas (so `ColorTokens::ink(InkLevel::strong) == ColorTokens::ink`).
struct InkToken : DynamicColor {
    constexpr DynamicColor operator()(InkLevel level) const {
        const InkAlpha alpha = inkAlpha(level);
        return DynamicColor{light.withAlpha(alpha.light), dark.withAlpha(alpha.dark)};
    }
};

inline constexpr InkToken ink{{Color::hex(0x1D1C1A), Color::hex(0xF1EFEA)}};

// The five-step heat ramp of the history views, from an empty day (translucent ink) to the
// fullest (the accent fill).
inline constexpr std::array<DynamicColor, 5> heatRamp{{
    {Color::hex(0x1D1C1A, 0.07), Color::hex(0xF1EFEA, 0.07)},
    {Color::hex(0xD6DFBD), Color::hex(0x333D22)},
    {Color::hex(0xB3C687), Color::hex(0x4E6029)},
    {Color::hex(0x88A350), Color::hex(0x6E8A32)},
    accentFill,
}};

// The ramp's colour for a heat level (TovoModel::heatLevel, 0 to 4); a level outside the
// ramp takes its nearest end.
constexpr DynamicColor heat(int level) {
    const int last = static_cast<int>(heatRamp.size()) - 1;
    return heatRamp[static_cast<std::size_t>(std::clamp(level, 0, last))];
}

}  // namespace ColorTokens
}  // namespace tovo
