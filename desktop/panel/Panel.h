#pragma once

#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>

#include "desktop/panel/PanelObjects.h"

namespace tovo::desktop {

// What the panel's window tells the application. frameSwapped may be empty; the window
// reports frames only when it is set.
struct PanelEvents {
    std::function<void()> shown;
    std::function<void()> hidden;
    std::function<void()> frameSwapped;
};

// The screen edge a tray sits on, when the tray says so.
enum class TrayEdge { unknown, top, bottom, left, right };

// Where the panel opens from, in screen coordinates. The icon's geometry is the best anchor;
// trays that give none give the point of the click (or nothing: the window then takes the
// pointer's position). The edge, when unknown, is worked out from the anchor and the screen.
struct PanelAnchor {
    QRect icon{};
    std::optional<QPoint> point{};
    TrayEdge edge = TrayEdge::unknown;
};

// The panel's window as the application drives it. It lives in the panel module, the only
// part of Tovo that maps Qt Quick and QML, loaded on the first opening: this header is all the
// two share, so it includes nothing of either.
class Panel {
public:
    virtual ~Panel() = default;
    virtual bool isShown() const = 0;
    // Places the window against the anchor (see panelPosition) and shows it; it stays against
    // the anchor while its height changes.
    virtual void show(const PanelAnchor& anchor) = 0;
    virtual void hide() = 0;
};

// The panel module's one entry, exported as "tovo_make_panel" and called once per process:
// a window over the objects, which outlive it. The caller owns the window.
using MakePanel = Panel* (*)(const PanelObjects& objects, PanelEvents events);
inline constexpr char makePanelEntry[] = "tovo_make_panel";

}  // namespace tovo::desktop
