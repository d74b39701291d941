#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/PanelObjects.h"

class QQuickView;

namespace tovo::desktop {

// Where the panel goes: under (or above) the tray icon's geometry when the platform gives
// it, else at the activation point, else at the top right of the available area; always
// inside that area.
QPoint panelPosition(QSize panel, QRect icon, std::optional<QPoint> activation, QRect available);

// The frameless panel under the status item. Its Qt Quick view is created on the first
// opening and kept; it closes when it loses focus and on Escape.
class PanelWindow : public QObject {
    Q_OBJECT
public:
    explicit PanelWindow(PanelObjects objects, QObject* parent = nullptr);
    ~PanelWindow() override;

    bool isShown() const;
    void open(QRect icon, std::optional<QPoint> activation);
    void close();
    // Opens (when closed) and then unfolds the agents list.
    void showAgents(QRect icon, std::optional<QPoint> activation);

signals:
    void shown();
    void hidden();

private:
    void create();

    PanelObjects objects_;
    ModelBridge& bridge_;
    std::unique_ptr<QQuickView> view_;
    QElapsedTimer sinceActivation_;
    bool timingFrames_ = false;
};

}  // namespace tovo::desktop
