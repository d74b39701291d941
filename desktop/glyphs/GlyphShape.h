/*
 * Declares a Quick item whose properties are plain members with one shared notify signal, which
 * triggers the repaint.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovo::desktop {

// A line glyph drawn from its paths, for the QML GlyphView.
class GlyphShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString glyph MEMBER glyph_ NOTIFY changed)
    Q_PROPERTY(double wakes MEMBER wakes_ NOTIFY changed)
    Q_PROPERTY(bool rising MEMBER rising_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
public:
    explicit GlyphShape(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
signals:
    void changed();

private:
    QString glyph_ = QStringLiteral("about");
    // Whole numbers show the glyph at rest, and the fraction between them is the progress of one
    // wake.
    double wakes_ = 0;
    bool rising_ = true;
    QColor color_ = Qt::black;
};

}  // namespace tovo::desktop
