/*
 * Works out where the panel opens, from rectangles alone. reservedStripAnchor() and
 * pointerAnchor() build an anchor where the tray gives none; panelPosition() asks trayEdge() for
 * the bar's side, sets the panel beside the anchor and clamps it to the available area. QRect's
 * right() and bottom() are the last pixel inside, hence the + 1 where the first pixel beyond is
 * meant.
 */
#include "desktop/panel/PanelPlacement.h"

#include <algorithm>

namespace tovo::desktop {

namespace {

constexpr int gap = 4;

// The anchor as a rectangle: the icon, or the point as a rectangle of one pixel.
std::optional<QRect> anchorRect(const PanelAnchor& anchor) {
    // An empty icon rectangle counts as none, so the click's point is tried next.
    if (anchor.icon.isValid() && !anchor.icon.isEmpty()) return anchor.icon;
    if (anchor.point) return QRect(*anchor.point, QSize(1, 1));
    return std::nullopt;
}

}  // namespace

TrayEdge trayEdge(const PanelAnchor& anchor, QRect available) {
    if (anchor.edge != TrayEdge::unknown) return anchor.edge;
    const auto rect = anchorRect(anchor);
    if (!rect) return TrayEdge::unknown;
    if (rect->bottom() < available.top()) return TrayEdge::top;
    if (rect->top() > available.bottom()) return TrayEdge::bottom;
    if (rect->right() < available.left()) return TrayEdge::left;
    if (rect->left() > available.right()) return TrayEdge::right;
    // A bar along the top or bottom runs into the corners, so its ends lie as near a side edge
    // as its middle lies to its own: a side edge wins only when clearly nearer.
    const QPoint centre = rect->center();
    const int top = centre.y() - available.top();
    const int bottom = available.bottom() - centre.y();
    const int left = centre.x() - available.left();
    const int right = available.right() - centre.x();
    const int across = std::min(top, bottom);
    // In an area of 1920 by 1040 at the origin, a centre at (1900, 1020) is 19 from both the right
    // and the bottom; 38 is not below 19, so the bottom wins. At (10, 500) the side is 10 away and
    // the top 500, so the left wins.
    if (std::min(left, right) * 2 < across) return left <= right ? TrayEdge::left : TrayEdge::right;
    return top <= bottom ? TrayEdge::top : TrayEdge::bottom;
}

QPoint panelPosition(const PanelAnchor& anchor, QRect available, QSize panel) {
    const auto rect = anchorRect(anchor);
    // The place used without an anchor: with right() at 1919 and a panel 300 wide, x is 1616,
    // which leaves the gap free at the right.
    QPoint at(available.right() + 1 - gap - panel.width(), available.top() + gap);
    if (rect) {
        const int acrossX = rect->center().x() - panel.width() / 2;
        const int acrossY = rect->center().y() - panel.height() / 2;
        switch (trayEdge(anchor, available)) {
        case TrayEdge::top:
        // Not reached with a rectangle, for which trayEdge() always finds a side; the label
        // completes the switch.
        case TrayEdge::unknown:
            at = QPoint(acrossX, rect->bottom() + 1 + gap);
            break;
        case TrayEdge::bottom:
            // With the icon's top at 1050 and a panel 400 high, y is 646: the panel ends at row
            // 1045 and four rows stay free.
            at = QPoint(acrossX, rect->top() - gap - panel.height());
            break;
        case TrayEdge::left:
            at = QPoint(rect->right() + 1 + gap, acrossY);
            break;
        case TrayEdge::right:
            at = QPoint(rect->left() - gap - panel.width(), acrossY);
            break;
        }
    }
    // For a panel larger than the area the upper limit would fall below the lower one, which
    // std::clamp does not allow; std::max then pins the panel to the left or top and lets it
    // overrun the far side.
    const int right = std::max(available.left(), available.right() + 1 - panel.width());
    const int bottom = std::max(available.top(), available.bottom() + 1 - panel.height());
    return QPoint(std::clamp(at.x(), available.left(), right),
                  std::clamp(at.y(), available.top(), bottom));
}

PanelAnchor reservedStripAnchor(QRect output, QRect usable) {
    const int top = usable.top() - output.top();
    const int bottom = output.bottom() - usable.bottom();
    const int left = usable.left() - output.left();
    const int right = output.right() - usable.right();
    const int widest = std::max({top, bottom, left, right});
    // No side is reserved, so the anchor comes back without a point, which is what callers test.
    if (widest <= 0) return {};
    // Equal strips are settled by the order of these tests: top, bottom, left, right.
    if (top == widest) {
        return {.point = QPoint(output.right(), output.top() + top / 2), .edge = TrayEdge::top};
    }
    if (bottom == widest) {
        return {.point = QPoint(output.right(), output.bottom() - bottom / 2),
                .edge = TrayEdge::bottom};
    }
    if (left == widest) {
        return {.point = QPoint(output.left() + left / 2, output.bottom()), .edge = TrayEdge::left};
    }
    return {.point = QPoint(output.right() - right / 2, output.bottom()), .edge = TrayEdge::right};
}

PanelAnchor pointerAnchor(QPoint pointer, QRect output, QRect usable) {
    PanelAnchor strip = reservedStripAnchor(output, usable);
    // The edge stays unknown here, so trayEdge() later judges it from the pointer's position.
    if (!strip.point) return {.point = pointer};
    if (strip.edge == TrayEdge::top || strip.edge == TrayEdge::bottom) {
        // Only the coordinate along the bar is replaced; the other stays in the middle of the
        // strip. With a 30 pixel bar on top of an output at the origin and the pointer at (800,
        // 200), the point becomes (800, 15).
        strip.point->setX(pointer.x());
    } else {
        strip.point->setY(pointer.y());
    }
    return strip;
}

}  // namespace tovo::desktop
