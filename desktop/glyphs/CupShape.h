/*
 * Declares a Quick item whose properties are plain members sharing one notify signal. Writing a
 * different value emits changed, on which the item repaints itself.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovo::desktop {

// The cup of the main switch, for the QML CupView.
class CupShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fill MEMBER fill_ NOTIFY changed)
    Q_PROPERTY(double steam MEMBER steam_ NOTIFY changed)
    Q_PROPERTY(QColor wellColor MEMBER well_ NOTIFY changed)
    Q_PROPERTY(QColor labelColor MEMBER label_ NOTIFY changed)
    Q_PROPERTY(QColor inkColor MEMBER ink_ NOTIFY changed)
public:
    explicit CupShape(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
signals:
    void changed();

private:
    // Passed on unclamped: paintCup raises the drink slightly for values above 1.
    double fill_ = 0;
    double steam_ = 0;
    QColor well_;
    QColor label_;
    QColor ink_;
};

}  // namespace tovo::desktop
