// Where the panel opens: against the tray's icon or click, on the side away from the tray's
// edge, and inside the screen's available area.
#include "desktop/panel/PanelPlacement.h"

#include <ostream>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
void PrintTo(const QPoint& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}
QT_END_NAMESPACE

namespace tovo::desktop {
namespace {

TEST(PanelPlacement, OpensAgainstTheAnchorAwayFromTheTraysEdgeAndInsideTheScreen) {
    const QSize panel(296, 400);
    const QRect topBar(0, 24, 1280, 776);      // a 24 px bar at the top reserves its strip
    const QRect bottomBar(0, 0, 1280, 770);    // a 30 px bar at the bottom
    const QRect leftBar(40, 0, 1240, 800);     // a 40 px vertical bar on the left
    const QRect rightBar(0, 0, 1240, 800);     // and on the right
    const QRect wholeScreen(0, 0, 1280, 800);  // a bar that reserves nothing (XWayland)
    struct Case {
        const char* name;
        PanelAnchor anchor;
        QRect available;
        QPoint at;
    };
    const Case cases[] = {
        {"under an icon in a top bar, pushed in from the right edge",
         {.icon = QRect(1200, 2, 20, 20)},
         topBar,
         QPoint(984, 26)},
        // Icons sit a few pixels from their bar's edge: the panel then lies against the bar.
        {"above an icon in a bottom bar, centred on it",
         {.icon = QRect(600, 775, 20, 20)},
         bottomBar,
         QPoint(461, 370)},
        {"beside an icon in a left bar, centred on it",
         {.icon = QRect(10, 500, 20, 20)},
         leftBar,
         QPoint(40, 309)},
        {"beside an icon in a right bar",
         {.icon = QRect(1250, 500, 20, 20)},
         rightBar,
         QPoint(944, 309)},
        {"beside a click in a right bar, not above it",
         {.point = QPoint(1260, 300)},
         rightBar,
         QPoint(944, 100)},
        {"a click in a top bar: below the bar, not over it",
         {.point = QPoint(1100, 12)},
         topBar,
         QPoint(952, 24)},
        {"a click in a bottom bar that reserves nothing",
         {.point = QPoint(700, 790)},
         wholeScreen,
         QPoint(552, 386)},
        {"a click in a left bar that reserves nothing",
         {.point = QPoint(15, 400)},
         wholeScreen,
         QPoint(20, 200)},
        {"a click at the end of a top bar that reserves nothing: below it",
         {.point = QPoint(1270, 12)},
         wholeScreen,
         QPoint(984, 17)},
        {"the nearest edge ties to the top", {.point = QPoint(12, 12)}, wholeScreen, QPoint(0, 17)},
        {"the tray's own edge wins over the nearest",
         {.point = QPoint(8, 12), .edge = TrayEdge::left},
         wholeScreen,
         QPoint(13, 0)},
        {"the icon wins over the click",
         {.icon = QRect(600, 775, 20, 20), .point = QPoint(5, 5)},
         bottomBar,
         QPoint(461, 370)},
        {"no anchor: the top right corner", {}, topBar, QPoint(980, 28)},
        {"on a second screen",
         {.icon = QRect(3150, 0, 24, 24)},
         QRect(1280, 24, 1920, 1056),
         QPoint(2904, 28)},
        {"a screen smaller than the panel: its top left",
         {.icon = QRect(100, 0, 24, 24)},
         QRect(0, 24, 200, 300),
         QPoint(0, 24)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panelPosition(c.anchor, c.available, panel), c.at) << c.name;
    }
}

// sway tells where its bars are but not where their trays' icons are: the panel goes to the
// far end of the bar's strip, where trays sit, against the strip and inside the output.
TEST(PanelPlacement, OnSwayOpensAtTheFarEndOfTheBarsStrip) {
    const QSize panel(296, 400);
    const QRect output(1280, 0, 1024, 600);  // a second output, right of the first
    struct Case {
        const char* name;
        QRect usable;
        QPoint at;
    };
    const Case cases[] = {
        {"a bar at the top: below it, at the right", QRect(1280, 30, 1024, 570), QPoint(2008, 30)},
        {"a bar at the bottom: above it", QRect(1280, 0, 1024, 570), QPoint(2008, 170)},
        {"a bar on the left: beside it, at the bottom", QRect(1320, 0, 984, 600),
         QPoint(1320, 200)},
        {"a bar on the right", QRect(1280, 0, 984, 600), QPoint(1968, 200)},
        {"the wider of two strips", QRect(1280, 20, 1024, 540), QPoint(2008, 160)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panelPosition(reservedStripAnchor(output, c.usable), c.usable, panel), c.at)
            << c.name;
    }
    EXPECT_FALSE(reservedStripAnchor(output, output).point) << "no bar: no anchor";
}

// A request from the tray's menu brings no point: the pointer is on the menu's item, below the
// icon, and the panel hangs from the bar there, not from the item.
TEST(PanelPlacement, FromTheTraysMenuOpensAgainstTheBarAlongThePointer) {
    const QSize panel(296, 400);
    const QRect output(0, 0, 1024, 600);
    struct Case {
        const char* name;
        QPoint pointer;
        QRect usable;
        QPoint at;
    };
    const Case cases[] = {
        {"a menu under a top bar's icon", QPoint(600, 63), QRect(0, 32, 1024, 568),
         QPoint(452, 32)},
        {"a menu under the icon at the bar's end: inside the screen", QPoint(908, 63),
         QRect(0, 32, 1024, 568), QPoint(728, 32)},
        {"a menu above a bottom bar's icon", QPoint(300, 500), QRect(0, 0, 1024, 560),
         QPoint(152, 160)},
        {"a menu beside a left bar's icon", QPoint(80, 300), QRect(48, 0, 976, 600),
         QPoint(48, 100)},
        {"no bar reserves a strip: by the pointer", QPoint(600, 63), output, QPoint(452, 68)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panelPosition(pointerAnchor(c.pointer, output, c.usable), c.usable, panel), c.at)
            << c.name;
    }
}

}  // namespace
}  // namespace tovo::desktop
