// The schedule section and the login row on a real model over fake ports: what they show, and
// what typing, the arrow keys, the chips and the switches store.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlProperty>
#include <QtMath>
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "QuickHarness.h"
#include "core/model/TovoModel.h"
#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/ModelBridge.h"
#include "desktop/panel/ScheduleBridge.h"
#include "support/FakeSystem.h"
#include "support/TemporaryFolder.h"

namespace tovo::desktop {
namespace {

using testing::QuickHarness;

// The section as the panel holds it, following the appearance's Reduce Motion.
const char* const sectionDocument = R"(
Column {
    id: root
    required property var bridge
    required property var schedule
    width: 268
    ScheduleSection { width: 268; schedule: root.schedule; bridge: root.bridge }
    LoginRow { width: 268; schedule: root.schedule }
})";

// Both times are minutes after midnight, so the defaults 540 and 1020 are 09:00 and 17:00. The
// days stay as Preferences sets them, which the tests below take to be Monday to Friday (1 to 5).
Preferences officeHours(int start = 540, int end = 1020) {
    Preferences prefs;
    prefs.scheduleEnabled = true;
    prefs.startMinutes = start;
    prefs.endMinutes = end;
    return prefs;
}

// Holds the whole round trip of a change: a click or key in the loaded document calls the bridge,
// its action edits the model, and show() hands the model's new state back to the bridge for the
// document to draw. Members are built in the order declared, and later ones take references or
// pointers to earlier ones, so the harness comes last and is destroyed first, while the bridges it
// points to still exist.
struct ScheduleFixture : ::testing::Test {
    // 2026-06-10, a Wednesday.
    test::FakeSystem system{test::localDate("Europe/Berlin", 2026, 6, 10, 12), "Europe/Berlin"};
    test::TemporaryFolder folder;
    TovoModel model{system.ports(), folder / "history.json"};
    Calendar calendar{"Europe/Berlin", "en_GB"};
    int assignments = 0;
    int closes = 0;
    AppearanceSettings appearance;
    // closing() runs while the fixture is still being built. That works because its action only
    // touches closes, which is declared above and already set, and runs no sooner than the panel
    // asks to close.
    ModelBridge panelBridge{closing()};
    // The application posts each change to the model's loop; here it is made at once.
    ScheduleBridge bridge{ScheduleActions{
        .changePrefs =
            [this](const PrefsEdit& edit) {
                // Counts stores made through the bridge only; changeElsewhere goes straight to the
                // model. A test can thus tell one store from none or from a repeated one, even
                // where the stored value would be the same.
                ++assignments;
                // The edit is a function of the preferences, applied to those the model holds now
                // rather than to a copy the panel read earlier.
                model.setPrefs(edit(model.prefs()));
                show();
            },
        .setLaunchAtLogin =
            [this](bool on) {
                model.setLaunchAtLogin(on);
                show();
            },
    }};
    QuickHarness harness{
        PanelObjects{.bridge = &panelBridge, .appearance = &appearance, .schedule = &bridge}};

    PanelActions closing() {
        PanelActions actions;
        actions.closePanel = [this] { ++closes; };
        return actions;
    }
    // What the application does on every change of the model.
    void show() {
        // The state is taken anew from the model on each call, so a change the model refused or
        // adjusted also comes back to the document. The calendar is read here too, which lets a
        // test swap the locale and call show().
        bridge.setState(ScheduleState::of(model, calendar));
        harness.settle();
    }
    // A change that does not come from the panel, as over the control socket.
    void changeElsewhere(const Preferences& prefs) {
        model.setPrefs(prefs);
        show();
    }
    // The preferences are in the model and the bridge before the document is created, so the
    // fields start out with them and not with defaults. The time passed afterwards lets anything
    // animated on loading come to rest. The root can be null if loading failed, hence the
    // assertion in the tests.
    QQuickItem* load(const Preferences& prefs = officeHours()) {
        changeElsewhere(prefs);
        QQuickItem* root = harness.load(QString::fromLatin1(sectionDocument));
        harness.advance(400);
        return root;
    }
    // Looks the item up on every call instead of keeping pointers, because the day chips are made
    // anew when the week changes. A missing item records a failure and still returns null, as a
    // fatal assertion cannot be used in a function that returns a value.
    QQuickItem* item(const QString& name) {
        QQuickItem* found = QuickHarness::findShown(harness.root(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Tests name a clock field by its own name; the text input inside it carries that name with a
    // suffix, so "startField" leads to "startFieldInput".
    QQuickItem* input(const QString& field) { return item(field + "Input"); }
    QString textOf(const QString& field) {
        return QQmlProperty::read(input(field), "text").toString();
    }
    // Replaces the text as a user would, without committing it: the caller decides how the edit
    // ends. Selecting everything first makes the typed characters take the old text's place. Empty
    // text needs Backspace, since typing nothing would leave the selected text standing.
    void typeInto(const QString& field, const QString& text) {
        harness.click(input(field));
        harness.press(Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            harness.press(Qt::Key_Backspace);
        } else {
            harness.type(text);
        }
    }
    // Focus back on the document, so that no field is being edited.
    void unfocus() {
        harness.root()->forceActiveFocus();
        harness.settle();
    }
    // The stamp's momentary displacement, which is 0 at rest. It has to be sampled while time
    // passes, as a single reading after the animation shows nothing.
    double wobble(const QString& day) {
        return QQmlProperty::read(item(day + "Stamp"), "bump").toDouble();
    }
    // A running count that is not reset between steps, so tests that toggle more than once compare
    // it with an earlier reading.
    double wakes(const char* glyph) {
        return QQmlProperty::read(item(QString::fromLatin1(glyph)), "wakes").toDouble();
    }
};

// The calendar passed in is German while the fixture's own is British, so "Montag" can only come
// from the argument. Days are numbered from Sunday as 0, which makes a week that begins on Monday
// run from 1 to 6 and end with 0.
TEST_F(ScheduleFixture, StateCarriesThePreferencesTheLoginItemAndTheLocalesWeek) {
    model.setPrefs(officeHours(600, 990));
    system.loginItems.setStatus(LoginItemService::Status::enabled);
    model.setLaunchAtLogin(true);
    const ScheduleState state = ScheduleState::of(model, Calendar("Europe/Berlin", "de_DE"));
    EXPECT_EQ(state.prefs, officeHours(600, 990));
    EXPECT_EQ(state.loginItem, LoginItem::on);
    ASSERT_EQ(state.week.size(), 7u);
    EXPECT_EQ(state.week.front(), (ScheduleDay{1, "M", "Montag"}));
    EXPECT_EQ(state.week.back(), (ScheduleDay{0, "S", "Sonntag"}));
}

TEST_F(ScheduleFixture, ChangesApplyToWhatTheModelHoldsWhenTheyArrive) {
    // The application runs each change later, on the model's loop.
    std::vector<PrefsEdit> queued;
    // Only the preferences action is used in this test, so the login action is left empty. The
    // edits are kept by value because they run after the calls that made them have returned.
    ScheduleBridge late{ScheduleActions{
        .changePrefs = [&queued](const PrefsEdit& edit) { queued.push_back(edit); },
        .setLaunchAtLogin = {},
    }};
    model.setPrefs(officeHours());
    late.setState(ScheduleState::of(model, calendar));
    // At this moment 600 (10:00) fits easily before the end at 1020. Once the end has moved to
    // 620, the latest start is 620 - 30 = 590, so a limit worked out now instead of when the edit
    // runs would store 600.
    late.setStart(600);
    late.setDay(6, true);
    // Meanwhile the end moves over the control socket.
    model.setPrefs(officeHours(540, 620));
    // Runs the edits in the order they were made, each on the result of the one before, so the
    // added Saturday does not undo the new start.
    for (const PrefsEdit& edit : queued)
        model.setPrefs(edit(model.prefs()));
    // The start still ends half an hour before the end, and the socket's end is kept.
    EXPECT_EQ(model.prefs().startMinutes, 590);
    EXPECT_EQ(model.prefs().endMinutes, 620);
    // The five default days plus Saturday: an edit to one day leaves the others as they were.
    EXPECT_EQ(model.prefs().days, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ScheduleFixture, DayChipsFollowTheLocalesWeek) {
    struct Case {
        const char* locale;
        std::vector<int> order;
        QString letters;
        const char* firstName;
    };
    const Case cases[] = {
        {"en_GB", {1, 2, 3, 4, 5, 6, 0}, QStringLiteral("MTWTFSS"), "Monday"},
        {"de_DE", {1, 2, 3, 4, 5, 6, 0}, QStringLiteral("MDMDFSS"), "Montag"},
        {"en_US", {0, 1, 2, 3, 4, 5, 6}, QStringLiteral("SMTWTFS"), "Sunday"},
    };
    ASSERT_NE(load(), nullptr);
    for (const Case& c : cases) {
        // Only the calendar changes; the preferences stay at office hours, so the chips that are
        // on must follow the day numbers and not the positions in the row.
        calendar = Calendar("Europe/Berlin", c.locale);
        show();
        // A frame, so that the row has placed the chips made for the new week.
        harness.grab();
        harness.settle();
        // The chips are fetched by day number, which says nothing about where they stand. Sorting
        // them by x gives the order a user sees.
        std::vector<QQuickItem*> chips;
        for (int day = 0; day < 7; ++day)
            chips.push_back(item(QStringLiteral("day%1").arg(day)));
        // Checked before sorting, because the comparison reads x from every chip and would crash
        // on a null one.
        ASSERT_EQ(std::count(chips.begin(), chips.end(), nullptr), 0) << c.locale;
        std::sort(chips.begin(), chips.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
        std::vector<int> order;
        QString letters;
        for (QQuickItem* chip : chips) {
            // Drops the three letters of "day", so "day6" gives 6.
            order.push_back(chip->objectName().mid(3).toInt());
            letters += QQmlProperty::read(chip, "letter").toString();
            // Monday to Friday are on in office hours.
            EXPECT_EQ(QQmlProperty::read(chip, "isOn").toBool(),
                      order.back() >= 1 && order.back() <= 5)
                << c.locale << " " << order.back();
        }
        // The letters alone could not prove the order, since they repeat: Tuesday and Thursday are
        // both T in English, Saturday and Sunday both S. The numbers tell these apart.
        EXPECT_EQ(order, c.order) << c.locale;
        EXPECT_EQ(letters, c.letters) << c.locale;
        EXPECT_EQ(QQmlProperty::read(chips.front(), "name").toString(),
                  QString::fromUtf8(c.firstName))
            << c.locale;
    }
}

// The lightest and the darkest grey of the opaque pixels in an item's central box, as drawn.
struct Greys {
    // Starts at the wrong extremes so that the first opaque pixel replaces both. If no pixel is
    // opaque they stay at 0 and 255, and both the light and the dark check below fail instead of
    // passing by accident.
    int lightest = 0;
    int darkest = 255;
};

// The box is given in the item's units and centred on it; keep it smaller than the fill, or pixels
// from the surroundings enter the result. Sampling every half unit means that on a display with
// two pixels per unit no pixel is stepped over: a 12 by 12 box takes 24 by 24 samples.
Greys greysAt(QuickHarness& harness, QQuickItem* item, QSizeF box) {
    const QImage frame = harness.grab();
    const qreal scale = frame.devicePixelRatio();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    Greys greys;
    for (qreal y = centre.y() - box.height() / 2; y < centre.y() + box.height() / 2; y += 0.5) {
        for (qreal x = centre.x() - box.width() / 2; x < centre.x() + box.width() / 2; x += 0.5) {
            // Scene positions are in logical units while the image is addressed in device pixels,
            // hence the scale before rounding down.
            const QRgb pixel = frame.pixel(QPoint(qFloor(x * scale), qFloor(y * scale)));
            // Pixels that are not practically opaque are skipped, as their colour is not what a
            // user would see over a real background.
            if (qAlpha(pixel) < 250) continue;
            greys.lightest = std::max(greys.lightest, qGray(pixel));
            greys.darkest = std::min(greys.darkest, qGray(pixel));
        }
    }
    return greys;
}

TEST_F(ScheduleFixture, TextOnTheAccentFillContrastsWithItInBothAppearances) {
    ASSERT_NE(load(), nullptr);
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        // Lets a change of colours finish, so that the frame does not catch a shade in between.
        harness.advance(400);
        // Monday is on in office hours: its letter sits on the fill.
        const Greys chip = greysAt(harness, item(QStringLiteral("day1")), QSizeF(12, 12));
        // The fill is mid-green in both; the letter is white on it in the light appearance
        // and near-black in the dark one.
        if (dark) {
            // The letter is darker than the fill here, so the darkest grey belongs to the letter;
            // in the light appearance it is the lightest grey that does. Checking the other
            // extreme would only measure the fill.
            EXPECT_LT(chip.darkest, 70) << "dark";
        } else {
            EXPECT_GT(chip.lightest, 200) << "light";
        }
        // Selected digits in a clock field take the same pair of colours.
        harness.click(input(QStringLiteral("startField")));
        const Greys selected =
            greysAt(harness, input(QStringLiteral("startField")), QSizeF(30, 10));
        if (dark) {
            EXPECT_LT(selected.darkest, 70) << "dark";
        } else {
            EXPECT_GT(selected.lightest, 200) << "light";
        }
        // Leaves the field so that the next round's click enters it afresh and selects its digits
        // again.
        unfocus();
    }
}

TEST_F(ScheduleFixture, ClockFieldsKeepTheirTextsWidthAcrossValues) {
    const testing::ApplicationFont font(QStringLiteral("Cantarell"));
    // With digits that are all equally wide, every value has the same width whatever the field
    // does, and the test would prove nothing.
    if (!font.hasProportionalDigits()) GTEST_SKIP() << "no desktop font with proportional digits";
    ASSERT_NE(load(), nullptr);
    // The three values differ strongly in drawn width: 11:11 is made of the digit that is usually
    // narrowest, 00:00 and 08:48 of wide ones. Without a fixed width per digit, the text would
    // visibly jump as the time changes.
    std::vector<double> widths;
    // 00:00, 11:11 and 08:48.
    for (const int start : {0, 671, 528}) {
        changeElsewhere(officeHours(start));
        widths.push_back(
            QQmlProperty::read(input(QStringLiteral("startField")), "contentWidth").toDouble());
    }
    // Exact equality is meant: each width is compared with the first, and even a fraction of a
    // pixel would count as a shift.
    EXPECT_EQ(widths, std::vector<double>(3, widths.front()));
}

TEST_F(ScheduleFixture, TypedTimesAreStoredWithinTheFieldsRange) {
    // The two ways of committing: Return commits from within the field, Tab by leaving it.
    enum class End { returnKey, tabAway };
    // The values expected follow from reading the text and then limiting it. With the end at 1020,
    // "17:30" reads as 1050 and is held at 1020 - 30 = 990. With the start at 540, an end of "9"
    // reads as 540 and is raised to 540 + 30 = 570. "24:30" is held at 1440, the end of the day,
    // which the end may reach.
    struct Case {
        const char* field;
        const char* typed;
        End end;
        int start;
        int endMinutes;
        const char* shown;
    };
    // From 09:00 to 17:00 each time.
    const Case cases[] = {
        {"startField", "8", End::returnKey, 480, 1020, "08:00"},
        {"startField", "1630", End::returnKey, 990, 1020, "16:30"},
        {"startField", "17:30", End::tabAway, 990, 1020, "16:30"},
        {"startField", "930", End::tabAway, 570, 1020, "09:30"},
        {"startField", " 9:15 ", End::returnKey, 555, 1020, "09:15"},
        {"endField", "9", End::returnKey, 540, 570, "09:30"},
        {"endField", "24", End::returnKey, 540, 1440, "24:00"},
        {"endField", "24:30", End::tabAway, 540, 1440, "24:00"},
        // Text that does not read as a time changes nothing and shows the value again.
        {"endField", "25", End::returnKey, 540, 1020, "17:00"},
        {"startField", "12:60", End::returnKey, 540, 1020, "09:00"},
        {"startField", "12345", End::tabAway, 540, 1020, "09:00"},
        {"startField", "ab", End::returnKey, 540, 1020, "09:00"},
        {"startField", "", End::tabAway, 540, 1020, "09:00"},
    };
    ASSERT_NE(load(), nullptr);
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        changeElsewhere(officeHours());
        assignments = 0;
        typeInto(field, QString::fromLatin1(c.typed));
        harness.press(c.end == End::returnKey ? Qt::Key_Return : Qt::Key_Tab);
        // A case that ends with 09:00 to 17:00 expects no store at all, not a store of equal
        // values. The others expect exactly one, so a single keypress may not commit twice.
        const bool changes = c.start != 540 || c.endMinutes != 1020;
        EXPECT_EQ(assignments, changes ? 1 : 0) << c.field << " " << c.typed;
        EXPECT_EQ(model.prefs().startMinutes, c.start) << c.field << " " << c.typed;
        EXPECT_EQ(model.prefs().endMinutes, c.endMinutes) << c.field << " " << c.typed;
        EXPECT_EQ(textOf(field), QString::fromLatin1(c.shown)) << c.field << " " << c.typed;
        // Return may leave the focus in the field, and a field being edited could hold back the
        // office hours set for the next case.
        unfocus();
    }
}

// A step goes to the next multiple of 30 in its direction and is then limited to the field's
// range. From 555 (09:15), up gives 570 and down gives 540, not 585 and 525. An end of 570 with a
// start of 540 steps down to 540 and is brought back to 570.
TEST_F(ScheduleFixture, ArrowsAndAssistiveStepsMoveOnTheHalfHourGrid) {
    enum class How { upKey, downKey, increase, decrease };
    struct Case {
        const char* name;
        Preferences prefs;
        const char* field;
        // The text is left uncommitted before the step. "10:10" reads as 610, so up gives 630;
        // "xx" does not read as a time, so down starts from the stored 540 and gives 510.
        const char* typed;  // null: no typing before the step
        std::vector<How> steps;
        int minutes;
        const char* shown;
    };
    const Case cases[] = {
        {"up from 09:00", officeHours(), "startField", nullptr, {How::upKey}, 570, "09:30"},
        {"down from 09:15", officeHours(555), "startField", nullptr, {How::downKey}, 540, "09:00"},
        {"up to midnight and no further",
         officeHours(540, 1410),
         "endField",
         nullptr,
         {How::upKey, How::upKey},
         1440,
         "24:00"},
        {"the start stops half an hour before the end",
         officeHours(960, 1020),
         "startField",
         nullptr,
         {How::upKey, How::upKey},
         990,
         "16:30"},
        {"down stops at midnight",
         officeHours(0, 1020),
         "startField",
         nullptr,
         {How::downKey},
         0,
         "00:00"},
        {"the end stops half an hour after the start",
         officeHours(540, 600),
         "endField",
         nullptr,
         {How::downKey, How::downKey},
         570,
         "09:30"},
        {"typed text is the starting point",
         officeHours(),
         "startField",
         "10:10",
         {How::upKey},
         630,
         "10:30"},
        {"unreadable text steps from the value",
         officeHours(),
         "startField",
         "xx",
         {How::downKey},
         510,
         "08:30"},
        {"assistive increase",
         officeHours(555),
         "startField",
         nullptr,
         {How::increase},
         570,
         "09:30"},
        {"assistive decrease stays in range",
         officeHours(540, 570),
         "endField",
         nullptr,
         {How::decrease},
         570,
         "09:30"},
    };
    ASSERT_NE(load(), nullptr);
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        changeElsewhere(c.prefs);
        if (c.typed) typeInto(field, QString::fromLatin1(c.typed));
        for (const How how : c.steps) {
            if (how == How::upKey || how == How::downKey) {
                // After typing, the field has the focus already. Clicking again is avoided so that
                // the key acts on the text just as it was typed.
                if (!input(field)->hasActiveFocus()) harness.click(input(field));
                harness.press(how == How::upKey ? Qt::Key_Up : Qt::Key_Down);
            } else {
                // This is the path a screen reader takes. It needs neither focus nor keys, so the
                // field must be able to step while nobody is editing it.
                QAccessibleInterface* accessible =
                    QAccessible::queryAccessibleInterface(input(field));
                ASSERT_NE(accessible, nullptr) << c.name;
                ASSERT_NE(accessible->actionInterface(), nullptr) << c.name;
                accessible->actionInterface()->doAction(
                    how == How::increase ? QAccessibleActionInterface::increaseAction()
                                         : QAccessibleActionInterface::decreaseAction());
                // The action was sent past the harness, so the events it caused are run here
                // before anything is read.
                harness.settle();
            }
        }
        const int stored = field == QLatin1String("startField") ? model.prefs().startMinutes
                                                                : model.prefs().endMinutes;
        EXPECT_EQ(stored, c.minutes) << c.name;
        EXPECT_EQ(textOf(field), QString::fromLatin1(c.shown)) << c.name;
        // Assistive steps are sent without focusing the field, so there is a selection to check
        // only where keys were used.
        if (input(field)->hasActiveFocus()) {
            // The whole text is selected after a step, ready to be typed over.
            EXPECT_EQ(QQmlProperty::read(input(field), "selectedText").toString(),
                      QString::fromLatin1(c.shown))
                << c.name;
            unfocus();
        }
    }
}

TEST_F(ScheduleFixture, ModelChangesDoNotOverwriteTextBeingTyped) {
    ASSERT_NE(load(), nullptr);
    typeInto(QStringLiteral("startField"), QStringLiteral("8"));
    // The model's start moves to 10:00 while "8" stands in the field. Return still stores 480, as
    // the text the user sees wins over the value that arrived meanwhile.
    changeElsewhere(officeHours(600));
    EXPECT_EQ(textOf(QStringLiteral("startField")), QStringLiteral("8"));
    harness.press(Qt::Key_Return);
    EXPECT_EQ(model.prefs().startMinutes, 480);
    EXPECT_EQ(textOf(QStringLiteral("startField")), QStringLiteral("08:00"));

    // Unreadable text typed while the model moves shows the model's new value once left.
    typeInto(QStringLiteral("endField"), QStringLiteral("x"));
    // The start stays at the 480 just stored and only the end moves. Leaving the field must then
    // show 18:00; going back to the 17:00 it held when typing began would display a time the model
    // no longer has.
    changeElsewhere(officeHours(480, 1080));
    EXPECT_EQ(textOf(QStringLiteral("endField")), QStringLiteral("x"));
    harness.press(Qt::Key_Tab);
    EXPECT_EQ(model.prefs().endMinutes, 1080);
    EXPECT_EQ(textOf(QStringLiteral("endField")), QStringLiteral("18:00"));

    // Closing the panel ends the edit too.
    typeInto(QStringLiteral("startField"), QStringLiteral("7:30"));
    // The signal alone has to commit the text and take the focus away; no key is pressed here.
    // "7:30" becomes 7 * 60 + 30 = 450.
    emit panelBridge.panelDidClose();
    harness.settle();
    EXPECT_EQ(model.prefs().startMinutes, 450);
    EXPECT_FALSE(input(QStringLiteral("startField"))->hasActiveFocus());

    // Without typing, a change shows at once.
    changeElsewhere(officeHours(420, 1080));
    EXPECT_EQ(textOf(QStringLiteral("startField")), QStringLiteral("07:00"));
}

TEST_F(ScheduleFixture, EscapeDropsTheTypedTimeThenClosesThePanel) {
    // This test loads the whole panel instead of the section, because the second Escape has to
    // travel from the fields to the panel, which asks for closing through closePanel.
    changeElsewhere(officeHours());
    ASSERT_NE(harness.load(QStringLiteral("PanelView {}")), nullptr);
    harness.advance(800);
    for (const char* field : {"startField", "endField"}) {
        const QString name = QString::fromLatin1(field);
        const QString before = textOf(name);
        // "20" reads as 20:00, so committing it would change either field: the end to 1200, the
        // start to its limit of 990. Unchanged preferences therefore prove that the text was
        // dropped.
        typeInto(name, QStringLiteral("20"));
        harness.press(Qt::Key_Escape);
        EXPECT_EQ(model.prefs(), officeHours()) << field;
        EXPECT_EQ(assignments, 0) << field;
        EXPECT_EQ(textOf(name), before) << field;
        EXPECT_FALSE(input(name)->hasActiveFocus()) << field;
        EXPECT_EQ(closes, 0) << field;
        // Nothing is committed when the panel closes either.
        emit panelBridge.panelDidClose();
        harness.settle();
        EXPECT_EQ(model.prefs(), officeHours()) << field;

        // With no field being edited, the same key now reaches the panel. The count is set back
        // afterwards so that the second field starts from 0 again.
        harness.press(Qt::Key_Escape);
        EXPECT_EQ(closes, 1) << field;
        closes = 0;
    }
}

TEST_F(ScheduleFixture, TurningADayOnStampsItAndTurningItOffDoesNot) {
    struct Case {
        const char* name;
        bool reduced;
        int day;  // Saturday starts off, Monday on
        bool on;
        bool wobbles;
    };
    const Case cases[] = {
        {"turning on", false, 6, true, true},
        {"turning off", false, 1, false, false},
        {"turning on, reduced", true, 6, true, false},
    };
    ASSERT_NE(load(), nullptr);
    for (const Case& c : cases) {
        appearance.setReduceMotion(c.reduced);
        // Brings the days back to Monday to Friday, so that each case finds Saturday off and
        // Monday on whatever the case before did.
        changeElsewhere(officeHours());
        const QString day = QStringLiteral("day%1").arg(c.day);
        harness.click(item(day));
        EXPECT_EQ(model.prefs().days.contains(c.day), c.on) << c.name;
        double largest = 0;
        // Steps through 25 frames of 16 ms and keeps the largest displacement, since the stamp
        // moves and returns within that time. The threshold of 0.05 keeps rounding noise from
        // counting as a wobble, and the check after the loop makes sure the chip has come to rest.
        for (int passed = 0; passed < 400; passed += 16) {
            harness.advance(16);
            largest = std::max(largest, wobble(day));
        }
        EXPECT_EQ(largest > 0.05, c.wobbles) << c.name << " " << largest;
        EXPECT_EQ(wobble(day), 0) << c.name;
        // Space on the focused chip flips the day back.
        item(day)->forceActiveFocus();
        harness.press(Qt::Key_Space);
        EXPECT_EQ(model.prefs().days.contains(c.day), !c.on) << c.name;
    }
}

TEST_F(ScheduleFixture, SwitchingTheScheduleOffFoldsAndDisablesTheEditor) {
    ASSERT_NE(load(), nullptr);
    double wakesBefore = 0;
    // Both rounds use the same loaded document. Each ends with the schedule on and the editor
    // open, which the next one relies on.
    for (const bool reduced : {false, true}) {
        appearance.setReduceMotion(reduced);
        // The count goes on across the rounds: it rises by two in the animated one, once per
        // switch, and must stand still in the reduced one.
        wakesBefore = wakes("scheduleGlyph");
        QQuickItem* editor = item(QStringLiteral("scheduleEditor"));
        // Measured instead of written down, as it depends on fonts and layout. Unfolding must
        // bring back exactly this height.
        const double openHeight = editor->height();
        EXPECT_GT(openHeight, 60) << reduced;
        EXPECT_TRUE(input(QStringLiteral("startField"))->isEnabled()) << reduced;

        harness.click(item(QStringLiteral("scheduleSwitch")));
        EXPECT_FALSE(model.prefs().scheduleEnabled) << reduced;
        // The fields are disabled at once, while the editor is still open at full height, so
        // nothing can be typed into it during the fold.
        EXPECT_FALSE(input(QStringLiteral("startField"))->isEnabled()) << reduced;
        EXPECT_FALSE(item(QStringLiteral("day1"))->isEnabled()) << reduced;
        // Folding is animated: no frame has run yet, so only the reduced fold is done.
        EXPECT_EQ(editor->height(), reduced ? 0 : openHeight) << reduced;
        // Past the glyph's wake too.
        harness.advance(900);
        EXPECT_EQ(editor->height(), 0) << reduced;
        EXPECT_EQ(wakes("scheduleGlyph"), wakesBefore + (reduced ? 0 : 1)) << reduced;

        harness.click(item(QStringLiteral("scheduleSwitch")));
        harness.advance(1000);
        EXPECT_TRUE(model.prefs().scheduleEnabled) << reduced;
        EXPECT_EQ(editor->height(), openHeight) << reduced;
        EXPECT_TRUE(input(QStringLiteral("startField"))->isEnabled()) << reduced;
        EXPECT_EQ(wakes("scheduleGlyph"), wakesBefore + (reduced ? 0 : 2)) << reduced;
    }
}

TEST_F(ScheduleFixture, LoginSwitchShowsWhatTheModelKeeps) {
    ASSERT_NE(load(), nullptr);
    QQuickItem* loginSwitch = item(QStringLiteral("loginSwitch"));
    // The fake system now refuses the registration, so the model keeps the login item off although
    // the switch was clicked. The switch must show the model's answer and not the click.
    system.loginItems.failRegistering("the autostart folder is read-only");
    harness.click(loginSwitch);
    harness.advance(800);
    EXPECT_EQ(model.loginItem(), LoginItem::off);
    EXPECT_FALSE(QQmlProperty::read(loginSwitch, "checked").toBool());
    // The glyph woke once although the attempt failed.
    EXPECT_EQ(wakes("loginGlyph"), 1);

    // Lifts the refusal. The same click now succeeds, and its result is read without letting time
    // pass, as the action shows the model's state before it returns.
    system.loginItems.failRegistering(std::nullopt);
    harness.click(loginSwitch);
    EXPECT_EQ(model.loginItem(), LoginItem::on);
    EXPECT_TRUE(QQmlProperty::read(loginSwitch, "checked").toBool());
}

}  // namespace
}  // namespace tovo::desktop
