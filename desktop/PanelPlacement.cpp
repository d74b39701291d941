/*
 * Works out which screen edge the tray is on and where the panel goes beside it. Both public
 * functions reduce the anchor to one rectangle; panelPosition then asks trayEdge for the side,
 * sets the panel a gap away from the anchor and centred on it, and clamps the result into the
 * available area. QRect's right and bottom are the last pixels inside, hence the + 1 wherever the
 * first pixel beyond is meant.
 */
#include "desktop/PanelPlacement.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tovo::desktop {

namespace {

constexpr int gap = 4;

// The anchor as a rectangle: the icon, or the point as a rectangle of one pixel.
std::optional<QRect> anchorRect(const PanelAnchor& anchor) {
    if (anchor.icon.isValid() && !anchor.icon.isEmpty()) return anchor.icon;
    if (anchor.point) return QRect(*anchor.point, QSize(1, 1));
    return std::nullopt;
}

}  // namespace

TrayEdge trayEdge(const PanelAnchor& anchor, QRect available) {
    if (anchor.edge != TrayEdge::unknown) return anchor.edge;
    const auto rect = anchorRect(anchor);
    if (!rect) return TrayEdge::unknown;
    // An anchor wholly outside the available area settles the edge at once; only one that overlaps
    // it needs the distances below.
    if (rect->bottom() < available.top()) return TrayEdge::top;
    if (rect->top() > available.bottom()) return TrayEdge::bottom;
    if (rect->right() < available.left()) return TrayEdge::left;
    if (rect->left() > available.right()) return TrayEdge::right;
    const QPoint centre = rect->center();
    // In order of preference on ties.
    const std::array<std::pair<int, TrayEdge>, 4> distances{{
        {centre.y() - available.top(), TrayEdge::top},
        {available.bottom() - centre.y(), TrayEdge::bottom},
        {centre.x() - available.left(), TrayEdge::left},
        {available.right() - centre.x(), TrayEdge::right},
    }};
    // min_element returns the first of equal values, so the array's order breaks ties: a centre 10
    // pixels from both top and left gives top.
    return std::min_element(distances.begin(), distances.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; })
        ->second;
}

QPoint panelPosition(const PanelAnchor& anchor, QRect available, QSize panel) {
    const auto rect = anchorRect(anchor);
    QPoint at(available.right() + 1 - gap - panel.width(), available.top() + gap);
    if (rect) {
        const int acrossX = rect->center().x() - panel.width() / 2;
        const int acrossY = rect->center().y() - panel.height() / 2;
        switch (trayEdge(anchor, available)) {
        case TrayEdge::top:
        case TrayEdge::unknown:
            at = QPoint(acrossX, rect->bottom() + 1 + gap);
            break;
        case TrayEdge::bottom:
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
    // A panel larger than the area would put the upper bound below the lower one, which std::clamp
    // does not allow. The max makes them equal, so such a panel starts at the left or top edge.
    const int right = std::max(available.left(), available.right() + 1 - panel.width());
    const int bottom = std::max(available.top(), available.bottom() + 1 - panel.height());
    return QPoint(std::clamp(at.x(), available.left(), right),
                  std::clamp(at.y(), available.top(), bottom));
}

}  // namespace tovo::desktop
