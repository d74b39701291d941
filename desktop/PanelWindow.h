#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>

#include "desktop/Panel.h"

class QQuickView;

namespace tovo::desktop {

// Where the panel goes: under (or above) the tray icon's geometry when the platform gives
// it, else at the activation point, else at the top right of the available area; always
// inside that area.
QPoint panelPosition(QSize panel, QRect icon, std::optional<QPoint> activation, QRect available);

// The frameless panel under the status item. Its Qt Quick view is created on the first
// showing and kept; it hides itself when it loses focus.
class PanelWindow final : public QObject, public Panel {
    Q_OBJECT
public:
    PanelWindow(PanelObjects objects, PanelEvents events, QObject* parent = nullptr);
    ~PanelWindow() override;

    bool isShown() const override;
    void show(QRect icon, std::optional<QPoint> activation) override;
    void hide() override;

private:
    void create();

    PanelObjects objects_;
    PanelEvents events_;
    std::unique_ptr<QQuickView> view_;
};

}  // namespace tovo::desktop
