// The panel's tool tip: its delay, and where it stands in the window whatever the item's place.
#include <QQmlContext>
#include <QQmlProperty>
#include <QRectF>

#include <gtest/gtest.h>

#include "QuickHarness.h"
#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/ModelBridge.h"

namespace tovo::desktop {
namespace {

using testing::QuickHarness;

// Hovers small items in an offscreen window and reads whether their tips are open and where the
// bubbles lie. The fixture loads the items; each test then moves the pointer, advances the
// harness's virtual clock past the delay and compares rectangles in window coordinates. The
// pointer has to leave, and queued work settle, before the next item is tried.
constexpr int windowWidth = 296;
constexpr int windowHeight = 200;

struct HoverTipFixture : ::testing::Test {
    AppearanceSettings appearance;
    ModelBridge bridge{PanelActions{}};
    // Declared after the two objects whose addresses it takes, so they are built before it and
    // destroyed after it.
    QuickHarness harness{PanelObjects{.bridge = &bridge, .appearance = &appearance}};

    void SetUp() override {
        // Three owners: by the top left corner, in the open middle, by the bottom right corner
        // with a text longer than a tip's width.
        ASSERT_NE(harness.load(QStringLiteral(R"(
            Item {
                width: 296; height: 200
                component Owner: Rectangle {
                    property alias tip: tip
                    property alias words: tip.text
                    width: 20; height: 14
                    HoverHandler { id: hover }
                    HoverTip { id: tip; objectName: parent.objectName + "Tip"; shown: hover.hovered }
                }
                Owner { objectName: "corner"; x: 2; y: 2; words: "Copy the command" }
                Owner { objectName: "middle"; x: 138; y: 120; words: "Connected" }
                Owner {
                    objectName: "edge"; x: 274; y: 184
                    words: "Blocked: the settings file is not valid JSON at line 3, so Tovo leaves it as it is"
                }
            })")),
                  nullptr);
        // The same size as the root item in the QML above, which repeats the numbers; the
        // placement checks rely on both agreeing.
        harness.window().resize(windowWidth, windowHeight);
        harness.leave();
        harness.settle();
    }

    QQuickItem* owner(const char* name) { return harness.find(QString::fromLatin1(name)); }
    static QQuickItem* tip(QQuickItem* owner) {
        return owner->property("tip").value<QQuickItem*>();
    }
    // Searches the QObject children, which lead from the tip to its bubble even though the
    // bubble's visual parent is elsewhere.
    static QQuickItem* bubble(QQuickItem* owner) {
        return tip(owner)->findChild<QQuickItem*>(QStringLiteral("hoverTip"));
    }
    static bool open(QQuickItem* owner) { return tip(owner)->property("open").toBool(); }
    // Item and bubble have different visual parents, so their positions compare only once both are
    // mapped to the window's content item.
    QRectF inWindow(QQuickItem* item) {
        return item->mapRectToItem(harness.window().contentItem(),
                                   QRectF(0, 0, item->width(), item->height()));
    }
};

TEST_F(HoverTipFixture, ShowsAfterItsDelayAndGoesAtOnceWhenThePointerLeaves) {
    QQuickItem* middle = owner("middle");
    harness.hover(middle);
    // Brackets the delay: still closed at 560 ms, open by 560 + 80 = 640 ms.
    harness.advance(560);
    EXPECT_FALSE(open(middle));
    harness.advance(80);
    EXPECT_TRUE(open(middle));
    // An attached property, so the lookup needs the bubble's QML context to resolve the name
    // Accessible.
    EXPECT_EQ(QQmlProperty::read(bubble(middle), QStringLiteral("Accessible.name"),
                                 qmlContext(bubble(middle)))
                  .toString(),
              QStringLiteral("Connected"));
    harness.leave();
    // Moves no time, so a tip that closed after a delay would fail the next check.
    harness.settle();
    EXPECT_FALSE(open(middle));
}

TEST_F(HoverTipFixture, StandsInsideTheWindowAboveItsItemOrBelowWhenThereIsNoRoom) {
    const struct {
        const char* owner;
        bool above;
    } cases[] = {{"corner", false}, {"middle", true}, {"edge", true}};
    // Leaves a 6 px margin on each side: x from 6 to 290, y from 6 to 194. The corner item starts
    // at y = 2, so nothing fits above it; the edge item is centred at x = 284, so its wide bubble
    // must shift left.
    const QRectF window(6, 6, windowWidth - 12, windowHeight - 12);
    for (const auto& c : cases) {
        QQuickItem* item = owner(c.owner);
        harness.hover(item);
        harness.advance(700);
        // Stops the test here, since the position of a closed tip would say nothing.
        ASSERT_TRUE(open(item)) << c.owner;
        const QRectF shown = inWindow(bubble(item));
        const QRectF itself = inWindow(item);
        EXPECT_TRUE(window.contains(shown)) << c.owner;
        EXPECT_LE(shown.width(), 260) << c.owner;
        if (c.above) {
            EXPECT_LE(shown.bottom(), itself.top()) << c.owner;
        } else {
            EXPECT_GE(shown.top(), itself.bottom()) << c.owner;
        }
        // Over every other item of the window, whatever came later in the document.
        EXPECT_EQ(harness.window().contentItem()->childAt(shown.center().x(), shown.center().y()),
                  bubble(item))
            << c.owner;
        harness.leave();
        harness.settle();
    }
}

}  // namespace
}  // namespace tovo::desktop
