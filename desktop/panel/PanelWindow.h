#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>
#include <memory>
#include <optional>

#include "desktop/panel/GnomeShellOverview.h"
#include "desktop/panel/Panel.h"
#include "desktop/panel/SwayIpc.h"

class QQuickView;

namespace tovo::desktop {

// How the window manager treats the panel's window, from the platform Qt runs on.
enum class PanelPlacing {
    // X11: a frameless tool window at the place asked for.
    asked,
    // Wayland: a client cannot place its window, and a tiling compositor tiles any window that
    // could take another size; one of a fixed size it floats.
    fixedSize,
};

// The frameless panel by the status item. Its Qt Quick view is created on the first showing
// and kept; it hides itself when it loses focus or on a click outside it.
class PanelWindow final : public QObject, public Panel {
    Q_OBJECT
public:
    PanelWindow(PanelObjects objects, PanelEvents events, QObject* parent = nullptr);
    ~PanelWindow() override;

    bool isShown() const override;
    void show(const PanelAnchor& anchor) override;
    void hide() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create();
    bool askCompositor();
    void place();
    void moveWithCompositor();
    void setRevealed(bool revealed);
    void shape();

    PanelObjects objects_;
    PanelEvents events_;
    PanelPlacing placing_;
    // Three times what Qt waits on X11 before it reports a lost focus.
    static constexpr int staleFocusMilliseconds = 300;
    // Before the view, which may still signal as it goes.
    QTimer staleFocusCheck_;
    std::unique_ptr<QQuickView> view_;
    PanelAnchor anchor_;
    QRect available_;
    // sway, which floats the fixed-size window but places it only when asked over its socket.
    std::optional<SwayIpc> sway_;
    // GNOME's shell, whose overview gives no window the focus.
    std::unique_ptr<GnomeShellOverview> overview_;
    QPoint position_;
    // sway maps a new window in the middle and can move it only once mapped: until it stands
    // where asked the panel draws nothing, asking again a moment later, a bounded number of
    // times.
    static constexpr int moveRetryMilliseconds = 10;
    static constexpr int moveTriesAtMost = 50;
    QTimer moveRetry_;
    int moveTries_ = 0;
    // Whether the panel took the focus since it last showed: only then does losing it mean a
    // click elsewhere. Qt reports the focus lost from an earlier showing up to a moment late.
    bool activeSinceShown_ = false;
};

}  // namespace tovo::desktop
