#pragma once

#include <cstdint>

namespace tovo {

// The appearance a dynamic colour is drawn in. The platform's dark appearance resolves to
// `dark`; every other appearance, and no match at all, to `light`.
enum class Appearance { light, dark };

// An sRGB colour: 8-bit components (each float component is the number / 255) and an alpha
// from 0 to 1.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    double alpha = 1;

    // The colour written #RRGGBB as 0xRRGGBB, at the given alpha.
    static constexpr Color hex(std::uint32_t rgb, double alpha = 1) {
        return Color{static_cast<std::uint8_t>(rgb >> 16U & 0xFFU),
                     static_cast<std::uint8_t>(rgb >> 8U & 0xFFU),
                     static_cast<std::uint8_t>(rgb & 0xFFU), alpha};
    }

    [[nodiscard]] constexpr Color withAlpha(double newAlpha) const {
        return Color{red, green, blue, newAlpha};
    }

    [[nodiscard]] constexpr double redComponent() const { return red / 255.0; }
    [[nodiscard]] constexpr double greenComponent() const { return green / 255.0; }
    [[nodiscard]] constexpr double blueComponent() const { return blue / 255.0; }

    bool operator==(const Color&) const = default;
};

// A colour with a light and a dark value, resolved per drawing appearance.
struct DynamicColor {
    Color light;
    Color dark;

    [[nodiscard]] constexpr const Color& resolved(Appearance appearance) const {
        return appearance == Appearance::dark ? dark : light;
    }

    bool operator==(const DynamicColor&) const = default;
};

}  // namespace tovo
