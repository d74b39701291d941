/*
 * Checks the texts and the look that a status item derives from two values: whether Tovo is on,
 * and an optional text naming the holders. The states are built directly, without a model, and
 * each expectation reads one derived value or compares two states.
 */
#include "core/design/StatusItemState.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tovo {
namespace {

TEST(StatusItemState, ToolTipSaysWhoKeepsTovoOn) {
    EXPECT_EQ((StatusItemState{false, std::nullopt}).toolTip(), "Tovo is off");
    EXPECT_EQ((StatusItemState{true, std::nullopt}).toolTip(), "Tovo is on");
    EXPECT_EQ((StatusItemState{true, "Claude Code and Codex"}).toolTip(),
              "Tovo is on for Claude Code and Codex");
    // Off wins over holders: the tool tip does not name agents when Tovo is off.
    EXPECT_EQ((StatusItemState{false, "Claude Code"}).toolTip(), "Tovo is off");
}

TEST(StatusItemState, DrawsTheButtonDisabledExactlyWhileOff) {
    EXPECT_TRUE((StatusItemState{false, std::nullopt}).appearsDisabled());
    EXPECT_FALSE((StatusItemState{true, std::nullopt}).appearsDisabled());
    EXPECT_EQ((StatusItemState{false, std::nullopt}).accessibilityDescription(), "Tovo: off");
    // The accessibility description gives only the switch position; unlike the tool tip, it leaves
    // the holder out.
    EXPECT_EQ((StatusItemState{true, "Codex"}).accessibilityDescription(), "Tovo: on");
}

TEST(StatusItemState, IsEqualByBothFieldsWithAbsentEqualToAbsent) {
    EXPECT_EQ((StatusItemState{true, std::nullopt}), (StatusItemState{true, std::nullopt}));
    EXPECT_EQ((StatusItemState{true, "Codex"}), (StatusItemState{true, "Codex"}));
    EXPECT_NE((StatusItemState{true, std::nullopt}), (StatusItemState{false, std::nullopt}));
    // An absent holder text and an empty one are different states, so equality must compare
    // presence as well as content.
    EXPECT_NE((StatusItemState{true, std::nullopt}), (StatusItemState{true, ""}));
    EXPECT_NE((StatusItemState{true, "Codex"}), (StatusItemState{true, "Cursor"}));
}

}  // namespace
}  // namespace tovo
