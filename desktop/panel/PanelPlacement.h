#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "desktop/panel/Panel.h"

namespace tovo::desktop {

// The edge the anchor's tray sits on: the one given, else the side of the available area the
// anchor lies beyond (a panel reserves its strip), else the nearest side, the top and bottom
// unless a side is less than half as far. Unknown only without an anchor.
TrayEdge trayEdge(const PanelAnchor& anchor, QRect available);

// Where the panel's top left goes: against the anchor on the side away from its edge, centred
// on it along the edge; at the top right of the available area without an anchor; always
// inside the available area.
QPoint panelPosition(const PanelAnchor& anchor, QRect available, QSize panel);

// The anchor where the tray tells nothing usable (sway's bars give points inside their own
// icon): the far end of the widest strip that bars reserve on the output, where trays sit;
// none when no bar reserves one.
PanelAnchor reservedStripAnchor(QRect output, QRect usable);

// The anchor for a request that came with no point, as from the tray's menu, whose item the
// pointer chose: the menu hangs from the icon, so the pointer is as far along the bar as the
// icon, and the widest reserved strip is the bar. Only the pointer when no bar reserves one.
PanelAnchor pointerAnchor(QPoint pointer, QRect output, QRect usable);

}  // namespace tovo::desktop
