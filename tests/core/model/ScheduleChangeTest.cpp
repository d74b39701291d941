/*
 * Checks how a partial ScheduleChange is merged into existing Preferences, and how the result is
 * reported. Where clamped() moves bad values into range, applying() refuses them with a
 * ControlError and a message. Fields left out of the change come from the base, and the window is
 * judged on the merged times.
 */
#include <gtest/gtest.h>

#include "core/model/Preferences.h"

namespace tovo {
namespace {

// Compared word for word with the returned error, so a change of wording has to be made here too.
constexpr const char* badDays = "days are 0 to 6, Sunday first";
constexpr const char* badTimes = "times run from 00:00 to 24:00 in 30-minute steps";
constexpr const char* badWindow = "the window has to start before it ends, within one day";

struct RefusedChange {
    ScheduleChange change;
    const char* message;
};

// Days are checked first, then times, then the window: the first case has a bad day and a bad
// time, and the day is reported. A start of 1440 is a valid time on the grid, but merged with the
// default end of 1020 it fails the window check.
TEST(PreferencesApplying, RefusesWithTheFirstFailingCheck) {
    const std::vector<RefusedChange> cases = {
        {{.days = std::vector<int>{7}, .startMinutes = 545}, badDays},
        {{.days = std::vector<int>{-1, 2}}, badDays},
        {{.startMinutes = 545}, badTimes},
        {{.startMinutes = -30}, badTimes},
        {{.endMinutes = 1470}, badTimes},
        {{.startMinutes = 600, .endMinutes = 540}, badWindow},
        {{.startMinutes = 1440}, badWindow},
        {{.startMinutes = 540, .endMinutes = 540}, badWindow},
    };
    const Preferences base;
    for (const auto& [change, message] : cases) {
        auto result = base.applying(change);
        ASSERT_TRUE(std::holds_alternative<ControlError>(result)) << message;
        EXPECT_EQ(std::get<ControlError>(result), ControlError::invalid(message));
    }
}

TEST(PreferencesApplying, MergesIntoTheBaseAndKeepsTheBatterySetting) {
    Preferences base;
    base.pauseOnLowBattery = false;

    auto whole = base.applying(ScheduleChange{
        .enabled = true, .days = std::vector<int>{6, 0, 6}, .startMinutes = 0, .endMinutes = 1440});
    ASSERT_TRUE(std::holds_alternative<Preferences>(whole));
    const auto& merged = std::get<Preferences>(whole);
    EXPECT_TRUE(merged.scheduleEnabled);
    // The repeated 6 is accepted and collapses in the set.
    EXPECT_EQ(merged.days, (std::set<int>{0, 6}));
    EXPECT_EQ(merged.startMinutes, 0);
    EXPECT_EQ(merged.endMinutes, 1440);
    EXPECT_FALSE(merged.pauseOnLowBattery);

    auto empty = base.applying(ScheduleChange{});
    ASSERT_TRUE(std::holds_alternative<Preferences>(empty));
    EXPECT_EQ(std::get<Preferences>(empty), base);

    // An empty list is not the same as no list: it clears the days, while leaving the field out
    // keeps them.
    auto noDays = base.applying(ScheduleChange{.days = std::vector<int>{}});
    ASSERT_TRUE(std::holds_alternative<Preferences>(noDays));
    EXPECT_TRUE(std::get<Preferences>(noDays).days.empty());
}

TEST(PreferencesApplying, LeavesTimesTakenFromTheBaseUnchecked) {
    Preferences base;
    base.startMinutes = 545;  // off the grid, as an older store may hold
    base.endMinutes = 1019;
    // A start of 545 inside the change would be refused, but here it comes from the base, so
    // switching the schedule on still works.
    auto result = base.applying(ScheduleChange{.enabled = true});
    ASSERT_TRUE(std::holds_alternative<Preferences>(result));
    EXPECT_EQ(std::get<Preferences>(result).startMinutes, 545);
    EXPECT_EQ(std::get<Preferences>(result).endMinutes, 1019);
}

TEST(PreferencesScheduleStatus, ReportsTimesAsClockTextAndDaysAscending) {
    Preferences prefs;
    prefs.scheduleEnabled = true;
    prefs.startMinutes = 0;
    prefs.endMinutes = 1440;
    prefs.days = {5, 1, 3};
    EXPECT_EQ(prefs.scheduleStatus(), (ControlStatus::Schedule{true, {1, 3, 5}, "00:00", "24:00"}));
}

}  // namespace
}  // namespace tovo
