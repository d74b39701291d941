#pragma once

#include <string>
#include <utility>

#include "core/design/ColorTokens.h"

namespace tovo {

// The small upper-case label of the interface: its text upper-cased, in the micro
// font (the system font at 9 points, medium weight, monospaced design) with tracking 0.8, in
// the label ink. This is the plain-data half; the view draws `displayText()`.
struct MicroLabel {
    static constexpr double tracking = 0.8;
    static constexpr double fontSize = 9;
    static constexpr InkLevel ink = InkLevel::label;

    std::string text;

    explicit MicroLabel(std::string shown) : text(std::move(shown)) {}

    // The text as shown: upper-cased by Unicode's full case mapping, independent of the user's
    // locale ("Straße" shows STRASSE, "istanbul" ISTANBUL also under a Turkish locale).
    [[nodiscard]] std::string displayText() const { return upperCased(text); }

    // The upper-casing rule on its own, for labels set "as MicroLabel" (the history tabs, "ALL").
    // UTF-8 in and out; ill-formed sequences come out as U+FFFD.
    static std::string upperCased(const std::string& text);

    bool operator==(const MicroLabel&) const = default;
};

}  // namespace tovo
