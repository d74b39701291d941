#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tovo::desktop {

// An agent's mark, our own monogram in one colour: a rounded badge with the agent's sign cut
// out of it, on the 16 × 16 grid. Nothing for an identifier we have no mark for.
std::optional<QPainterPath> agentMarkPath(const QString& agent);

// The mark of the agent with that raw identifier, for the QML AgentMarkView, which shows the
// agents glyph instead while `known` is false.
class AgentMarkShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString agent READ agent WRITE setAgent NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
public:
    explicit AgentMarkShape(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    const QString& agent() const { return agent_; }
    void setAgent(const QString& agent);
    bool known() const { return path_.has_value(); }

signals:
    void changed();

private:
    QString agent_;
    std::optional<QPainterPath> path_;
    QColor color_ = Qt::black;
};

}  // namespace tovo::desktop
