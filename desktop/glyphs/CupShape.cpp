/*
 * Hands the item's bounds and property values to paintCup, and schedules a repaint whenever one of
 * those properties changes.
 */
#include "desktop/glyphs/CupShape.h"

#include <QPainter>

#include "desktop/glyphs/GlyphPaths.h"

namespace tovo::desktop {

CupShape::CupShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &CupShape::changed, this, [this] { update(); });
}

void CupShape::paint(QPainter* painter) {
    paintCup(*painter, boundingRect(), fill_, steam_, CupColors{well_, label_, ink_});
}

}  // namespace tovo::desktop
