// The panel's own rows, loaded as the application loads them, on plain states.
#include <QQmlProperty>
#include <vector>

#include <gtest/gtest.h>

#include "QuickHarness.h"
#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/ModelBridge.h"

namespace tovo::desktop {
namespace {

using testing::QuickHarness;

// A state with a few fields set: PanelState{} is the panel of a fresh install.
template <typename Edit> PanelState stateWith(Edit edit) {
    // The edit runs on a default-constructed state, so a case names just the fields that matter to
    // it and PanelState's own defaults fill in the rest.
    PanelState state;
    edit(state);
    return state;
}

// Members are built from top to bottom and destroyed in reverse: the appearance and the bridge
// stand above the harness because it is handed pointers to them, and the loaded view must go
// before they do. GoogleTest makes a new fixture for each test, so the count of toggles starts at
// zero every time.
struct PanelFixture : ::testing::Test {
    int toggles = 0;
    AppearanceSettings appearance;
    ModelBridge bridge{countingToggles()};
    QuickHarness harness{PanelObjects{.bridge = &bridge, .appearance = &appearance}};

    // Runs while the bridge member is being initialised. The lambda keeps `this` and touches the
    // counter only when the toggle is asked for.
    PanelActions countingToggles() {
        PanelActions actions;
        actions.toggle = [this] { ++toggles; };
        return actions;
    }
    QQuickItem* loadPanel() { return harness.load(QStringLiteral("PanelView {}")); }
    // Reads the item's own opacity, not multiplied by that of its parents. A missing item fails
    // the test here and yields -1, outside the range of opacities, so the caller goes on without
    // dereferencing null.
    double opacityOf(const char* name) {
        QQuickItem* item = harness.find(QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item ? item->opacity() : -1;
    }
};

// The cases fix a precedence: a pause comes before a keep-awake failure, that before a missing
// pulse channel, and that before the plain session line. Cases set several of these fields at once
// to show which one wins. The end is given as "until 18:00" and expected in capitals after a
// middle dot. One panel stays loaded throughout, so every case after the first also checks the
// change from the state before it.
TEST_F(PanelFixture, StatusLineFollowsTheStateInItsOrder) {
    struct Case {
        const char* name;
        PanelState state;
        const char* line;
    };
    const Case cases[] = {
        {"never used", PanelState{}, "TURN ON TO START TRACKING"},
        {"off after a session", stateWith([](PanelState& s) {
             s.lastSessionDuration = 90;
             s.allTimeTotal = 90;
         }),
         "LAST SESSION"},
        {"on", stateWith([](PanelState& s) { s.isEnabled = true; }), "CURRENT SESSION"},
        {"on without a pulse channel", stateWith([](PanelState& s) {
             s.isEnabled = true;
             s.pulseHasChannel = false;
         }),
         "NO ACTIVITY PULSE"},
        {"on, nothing holds the machine", stateWith([](PanelState& s) {
             s.isEnabled = true;
             s.pulseHasChannel = false;
             s.keepAwakeFailure = "systemd-inhibit exited with status 1";
             s.until = "until 18:00";
         }),
         "ON · TRYING AGAIN · UNTIL 18:00"},
        {"paused wins over everything", stateWith([](PanelState& s) {
             s.isEnabled = true;
             s.pausedForBattery = true;
             s.pulseHasChannel = false;
         }),
         "PAUSED · LOW BATTERY"},
        {"on with an end", stateWith([](PanelState& s) {
             s.isEnabled = true;
             s.until = "until 18:00";
         }),
         "CURRENT SESSION · UNTIL 18:00"},
        {"an end is not named while paused", stateWith([](PanelState& s) {
             s.isEnabled = true;
             s.pausedForBattery = true;
             s.until = "until 18:00";
         }),
         "PAUSED · LOW BATTERY"},
    };
    ASSERT_NE(loadPanel(), nullptr);
    for (const Case& c : cases) {
        bridge.setState(c.state);
        // The text follows the state through bindings and queued work, so it is read only once
        // these have run.
        harness.settle();
        EXPECT_EQ(QQmlProperty::read(harness.find("statusLine"), "text").toString(),
                  QString::fromUtf8(c.line))
            << c.name;
    }
}

// The fixture's bridge acts on toggles alone, so this test builds its own bridge and view to count
// the rechecks. Of the four states just the third meets all the conditions; the others each break
// one of them.
TEST_F(PanelFixture, PulseNoticeShowsOnlyWhileOnWithoutAChannelAndNotPaused) {
    int checks = 0;
    PanelActions actions;
    actions.recheckPulse = [&checks] { ++checks; };
    ModelBridge checking(actions);
    QuickHarness view(PanelObjects{.bridge = &checking, .appearance = &appearance});
    ASSERT_NE(view.load(QStringLiteral("PanelView {}")), nullptr);
    view.advance(800);
    struct Case {
        const char* name;
        PanelState state;
        bool shown;
    };
    const Case cases[] = {
        {"off", stateWith([](PanelState& s) { s.pulseHasChannel = false; }), false},
        {"on with a channel", stateWith([](PanelState& s) { s.isEnabled = true; }), false},
        {"on without one", stateWith([](PanelState& s) {
             s.isEnabled = true;
             s.pulseHasChannel = false;
         }),
         true},
        {"paused", stateWith([](PanelState& s) {
             s.isEnabled = true;
             s.pulseHasChannel = false;
             s.pausedForBattery = true;
         }),
         false},
    };
    for (const Case& c : cases) {
        checking.setState(c.state);
        view.settle();
        // isVisible() is the effective visibility: it is also false when a parent is hidden, so
        // the check holds whether the view hides the item itself or the block around it.
        EXPECT_EQ(view.find("pulseNotice")->isVisible(), c.shown) << c.name;
        EXPECT_EQ(view.find("checkAgain")->isVisible(), c.shown) << c.name;
    }
    // The loop ends on the paused state, where the button is hidden. The third case is set again
    // so that the click lands on a button that is shown.
    checking.setState(cases[2].state);
    view.settle();
    view.click(view.find("checkAgain"));
    EXPECT_EQ(checks, 1);
}

// The failure takes over only while the panel is on and not paused: the same message in a paused
// or an off state must leave the session time in place. The failing case also lacks a pulse
// channel, which would bring up the pulse notice if the failure did not come first.
TEST_F(PanelFixture, AFailingKeepAwakeSaysSoInPlaceOfTheSessionTime) {
    const std::string noBus =
        "systemd-inhibit: Failed to connect to bus: No such file or directory";
    struct Case {
        const char* name;
        PanelState state;
        bool fails;
    };
    const Case cases[] = {
        {"on and failing", stateWith([&](PanelState& s) {
             s.isEnabled = true;
             s.pulseHasChannel = false;
             s.keepAwakeFailure = noBus;
         }),
         true},
        {"on and held", stateWith([](PanelState& s) { s.isEnabled = true; }), false},
        {"paused for the battery", stateWith([&](PanelState& s) {
             s.isEnabled = true;
             s.pausedForBattery = true;
             s.keepAwakeFailure = noBus;
         }),
         false},
        {"off", stateWith([&](PanelState& s) { s.keepAwakeFailure = noBus; }), false},
    };
    ASSERT_NE(loadPanel(), nullptr);
    harness.advance(800);
    // A missing item counts as a failure of its own. Without that, the cases that expect something
    // hidden would pass on a misspelt object name.
    const auto shown = [this](const char* name) {
        QQuickItem* item = harness.find(QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item != nullptr && item->isVisible();
    };
    const auto text = [this](const char* name) {
        return QQmlProperty::read(harness.find(QString::fromLatin1(name)), "text").toString();
    };
    for (const Case& c : cases) {
        bridge.setState(c.state);
        harness.settle();
        EXPECT_EQ(shown("keepAwakeHeadline"), c.fails) << c.name;
        EXPECT_EQ(shown("keepAwakeCause"), c.fails) << c.name;
        EXPECT_EQ(shown("keepAwakeDetail"), c.fails) << c.name;
        // No stopwatch standing still under a line that says a session runs.
        EXPECT_EQ(shown("sessionTimeRow"), !c.fails) << c.name;
        // The line is compared only for the failing case, as the other states have lines of their
        // own. That case sets no end, so nothing follows "TRYING AGAIN".
        if (c.fails) {
            EXPECT_EQ(text("statusLine"), QStringLiteral("ON · TRYING AGAIN")) << c.name;
        }
        // Nor a notice that idle and sleep are held off.
        EXPECT_FALSE(shown("pulseNotice")) << c.name;
    }
    // The loop leaves the panel off, so the failing state is set again before its texts are read.
    // The cause is a plain sentence worked out from the raw message, while the detail repeats that
    // message unchanged.
    bridge.setState(cases[0].state);
    harness.settle();
    EXPECT_EQ(text("keepAwakeHeadline"), QStringLiteral("Not kept awake"));
    EXPECT_EQ(text("keepAwakeCause"),
              QStringLiteral("Tovo cannot reach the system's power manager (logind)."));
    EXPECT_EQ(text("keepAwakeDetail"), QString::fromStdString(noBus));
}

TEST_F(PanelFixture, TheStopwatchKeepsItsWidthWhileItTicks) {
    // Set before the panel loads, since the view takes the application's font then. The destructor
    // puts the old font back at the end of the test, also when it is skipped or an assertion
    // returns early.
    const testing::ApplicationFont font(QStringLiteral("Cantarell"));
    if (!font.hasProportionalDigits()) GTEST_SKIP() << "no desktop font with proportional digits";
    ASSERT_NE(loadPanel(), nullptr);
    harness.advance(800);
    QQuickItem* stopwatch = harness.find("sessionTimeRow");
    ASSERT_NE(stopwatch, nullptr);
    // 0:00:00, 1:11:11, 8:08:08 and 4:44:44: the narrowest and the widest digits.
    std::vector<double> widths;
    // Seconds are hours, minutes and seconds added up: 4271 is 3600 + 11 * 60 + 11, shown as
    // 1:11:11. Each of the four times repeats a single digit and has the same number of
    // characters, so only the digits' own widths could change the row.
    for (const double elapsed : {0.0, 4271.0, 29288.0, 17084.0}) {
        bridge.setState(stateWith([elapsed](PanelState& s) {
            s.isEnabled = true;
            s.sessionElapsed = elapsed;
        }));
        harness.settle();
        widths.push_back(stopwatch->width());
    }
    EXPECT_EQ(widths, std::vector<double>(4, widths.front()));
}

// The counting action leaves the bridge's state alone, so after the click the test plays the
// model's part and reports "on" itself. Asking for "on" again then matches the state and must not
// reach the action: the count stays at 1.
TEST_F(PanelFixture, MainSwitchTogglesOnlyTowardsTheOtherValue) {
    ASSERT_NE(loadPanel(), nullptr);
    harness.advance(800);
    QQuickItem* mainSwitch = harness.find("mainSwitch");
    ASSERT_NE(mainSwitch, nullptr);
    harness.click(mainSwitch);
    EXPECT_EQ(toggles, 1);
    // Once the model is on, a switch still asking for "on" must not turn it back off.
    bridge.setState(stateWith([](PanelState& s) { s.isEnabled = true; }));
    bridge.setEnabled(true);
    EXPECT_EQ(toggles, 1);
}

// One Tab from a freshly opened panel has to land on the main switch, so it is the first stop in
// the focus order. Space then goes to whatever has the active focus.
TEST_F(PanelFixture, KeyboardReachesTheMainSwitchAndSpaceToggles) {
    ASSERT_NE(loadPanel(), nullptr);
    harness.advance(800);
    harness.press(Qt::Key_Tab);
    EXPECT_TRUE(harness.find("mainSwitch")->hasActiveFocus());
    harness.press(Qt::Key_Space);
    EXPECT_EQ(toggles, 1);
}

// Both actions only count, so the view stays loaded after the first Escape and can take the keys
// that follow.
TEST_F(PanelFixture, EscapeClosesAndControlQQuitsFromAnyFocus) {
    int closes = 0;
    int quits = 0;
    PanelActions actions;
    actions.closePanel = [&closes] { ++closes; };
    actions.quit = [&quits] { ++quits; };
    ModelBridge keyed(actions);
    QuickHarness view(PanelObjects{.bridge = &keyed, .appearance = &appearance});
    ASSERT_NE(view.load(QStringLiteral("PanelView {}")), nullptr);
    view.advance(800);
    view.press(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    // From a control that has the keyboard, too.
    view.press(Qt::Key_Tab);
    // Stops the test if Tab did not move the focus; otherwise the next Escape would merely repeat
    // the first check.
    ASSERT_TRUE(view.find("mainSwitch")->hasActiveFocus());
    view.press(Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
    view.press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

TEST_F(PanelFixture, OpeningRevealsTheBlocksInOrder) {
    ASSERT_NE(loadPanel(), nullptr);
    harness.settle();
    // Order 0 starts at once; order 5 waits 0.2 s.
    harness.advance(150);
    EXPECT_GT(opacityOf("statusBlock"), 0.5);
    // 150 ms is short of the footer's wait of 200 ms, so its opacity is still exactly 0 and not
    // just small.
    EXPECT_EQ(opacityOf("footer"), 0);
    // Brings the total to 750 ms, which leaves the footer 550 ms after its wait to finish.
    harness.advance(600);
    EXPECT_EQ(opacityOf("statusBlock"), 1);
    EXPECT_EQ(opacityOf("footer"), 1);
}

TEST_F(PanelFixture, ReducedOpeningFadesEveryBlockTogether) {
    // Set before the panel loads, because the opening starts with the view.
    appearance.setReduceMotion(true);
    ASSERT_NE(loadPanel(), nullptr);
    harness.settle();
    // Four frames of 16 ms, meant to fall in the middle of the fade: the bounds below are strict
    // on both sides, and an equal footer shows that no block waits for another.
    harness.advance(64);
    const double first = opacityOf("statusBlock");
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 1);
    EXPECT_DOUBLE_EQ(opacityOf("footer"), first);
    harness.advance(200);
    EXPECT_EQ(opacityOf("footer"), 1);
}

TEST_F(PanelFixture, EveryOpeningReplaysTheEntrance) {
    ASSERT_NE(loadPanel(), nullptr);
    harness.advance(800);
    ASSERT_EQ(opacityOf("footer"), 1);
    // The footer was fully shown just above, so a drop to nearly 0 can only come from this signal.
    // settle() moves no animation time, so the entrance is caught at its start.
    emit bridge.panelDidOpen();
    harness.settle();
    EXPECT_LT(opacityOf("footer"), 0.01);
    harness.advance(800);
    EXPECT_EQ(opacityOf("footer"), 1);
}

// The panel fixture without the counted toggle, for single components. The harness again comes
// last, so that the view is gone before the objects it was given.
struct MotionFixture : ::testing::Test {
    AppearanceSettings appearance;
    ModelBridge bridge{PanelActions{}};
    QuickHarness harness{PanelObjects{.bridge = &bridge, .appearance = &appearance}};
};

// The height is the child's times the fraction, in whole pixels: half of 41 is 20.5, expected as
// 21. Input is taken only when fully unfolded, so 0.5 is visible yet disabled, and at 0 the child
// is hidden as well.
TEST_F(MotionFixture, UnfoldShowsItsFractionOfTheChildAndTakesNoInputFolded) {
    QQuickItem* root = harness.load(QStringLiteral(
        "Unfold { width: 100; fraction: 0.5; Rectangle { implicitHeight: 41; width: 100 } }"));
    ASSERT_NE(root, nullptr);
    struct Case {
        double fraction;
        double height;
        bool enabled;
    };
    for (const Case c : {Case{1, 41, true}, Case{0.5, 21, false}, Case{0, 0, false}}) {
        root->setProperty("fraction", c.fraction);
        harness.settle();
        EXPECT_EQ(root->height(), c.height) << c.fraction;
        EXPECT_EQ(root->isEnabled(), c.enabled) << c.fraction;
        EXPECT_EQ(root->childItems().front()->isVisible(), c.fraction > 0) << c.fraction;
    }
}

}  // namespace
}  // namespace tovo::desktop
