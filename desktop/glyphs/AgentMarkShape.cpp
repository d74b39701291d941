/*
 * Builds a badge with an agent's sign cut out of it and paints it as a Quick item. Setting the
 * agent picks the sign by its identifier, subtracts it from the badge and keeps the resulting
 * path. The changed signal then schedules a repaint, which scales the stored path from the 16-unit
 * grid to the item. An unknown identifier leaves no path, so known() is false and nothing is
 * painted.
 */
#include "desktop/glyphs/AgentMarkShape.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <cmath>
#include <numbers>

namespace tovo::desktop {

namespace {

constexpr double signWidth = 1.7;

QPainterPath badge() {
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, 14, 14), 3.6, 3.6);
    return path;
}

// Turns lines into the area they would cover, since subtracting from the badge works on areas.
// Each line grows by 0.85 to both sides and past its ends.
QPainterPath stroked(const QPainterPath& lines) {
    QPainterPathStroker stroker;
    stroker.setWidth(signWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(lines);
}

// Claude Code: a C, open to the right.
QPainterPath claudeSign() {
    QPainterPath path;
    const QRectF circle(8 - 3.5, 8 - 3.5, 7, 7);
    const double start = 42 * std::numbers::pi / 180;
    // The start must lie on the circle at 42°, about (10.6, 5.66), or arcTo would add a joining
    // line. Sweeping 276° ends at 318°, which leaves a gap of 84° centred on the right.
    path.moveTo(8 + 3.5 * std::cos(start), 8 - 3.5 * std::sin(start));
    path.arcTo(circle, 42, 276);
    return stroked(path);
}

// Codex: an X.
QPainterPath codexSign() {
    QPainterPath path;
    path.moveTo(5.3, 5.3);
    path.lineTo(10.7, 10.7);
    path.moveTo(10.7, 5.3);
    path.lineTo(5.3, 10.7);
    return stroked(path);
}

// Cursor: a pointer arrow with its tail.
QPainterPath cursorSign() {
    QPainterPath path;
    path.moveTo(5.4, 3.6);
    path.lineTo(5.4, 11.4);
    path.lineTo(7.3, 9.6);
    path.lineTo(8.7, 12.5);
    path.lineTo(10, 11.9);
    path.lineTo(8.6, 9);
    path.lineTo(11.2, 9);
    path.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(0.7);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The arrow is an area already; uniting it with its own outline grows it by 0.35 and rounds
    // its corners.
    return path.united(stroker.createStroke(path));
}

// pi: the letter π.
QPainterPath piSign() {
    QPainterPath path;
    path.moveTo(4.6, 5.6);
    path.lineTo(11.4, 5.6);
    path.moveTo(6.7, 5.6);
    path.lineTo(6.3, 11.2);
    path.moveTo(9.5, 5.6);
    path.lineTo(9.6, 10.2);
    path.quadTo(9.7, 11.2, 10.9, 11.2);
    return stroked(path);
}

// Gemini CLI: a four-pointed star.
QPainterPath geminiSign() {
    QPainterPath path;
    path.moveTo(8, 3.4);
    path.quadTo(8.6, 7.4, 12.6, 8);
    path.quadTo(8.6, 8.6, 8, 12.6);
    path.quadTo(7.4, 8.6, 3.4, 8);
    path.quadTo(7.4, 7.4, 8, 3.4);
    path.closeSubpath();
    // Closed and filled as it is, so it needs no stroking. The control points near the centre pull
    // the sides inwards.
    return path;
}

// opencode: a square frame, its code window.
QPainterPath opencodeSign() {
    QPainterPath path;
    path.addRect(QRectF(5.2, 4.6, 5.6, 6.8));
    // The stroke leaves an island of badge 3.9 by 5.1 units inside the frame.
    return stroked(path);
}

// Copilot CLI: two round goggles.
QPainterPath copilotSign() {
    QPainterPath path;
    path.addEllipse(QPointF(5.9, 8), 2, 2);
    path.addEllipse(QPointF(10.1, 8), 2, 2);
    // The centres are 4.2 apart and each ring reaches out 2.85, so the rings merge in the middle.
    return stroked(path);
}

// Qwen Code: a Q.
QPainterPath qwenSign() {
    QPainterPath path;
    path.addEllipse(QPointF(7.8, 7.6), 3.2, 3.2);
    path.moveTo(9.3, 9.4);
    path.lineTo(11.4, 11.6);
    return stroked(path);
}

// Kilo Code: a K.
QPainterPath kiloSign() {
    QPainterPath path;
    path.moveTo(5.6, 4.4);
    path.lineTo(5.6, 11.6);
    path.moveTo(10.6, 4.4);
    path.lineTo(6.2, 8.3);
    path.moveTo(7.4, 7.4);
    path.lineTo(10.8, 11.6);
    return stroked(path);
}

}  // namespace

// The match is exact and case-sensitive. A new agent needs its sign function and a branch here.
std::optional<QPainterPath> agentMarkPath(const QString& agent) {
    QPainterPath sign;
    if (agent == QLatin1String("claude-code"))
        sign = claudeSign();
    else if (agent == QLatin1String("codex"))
        sign = codexSign();
    else if (agent == QLatin1String("cursor"))
        sign = cursorSign();
    else if (agent == QLatin1String("pi"))
        sign = piSign();
    else if (agent == QLatin1String("gemini"))
        sign = geminiSign();
    else if (agent == QLatin1String("opencode"))
        sign = opencodeSign();
    else if (agent == QLatin1String("copilot"))
        sign = copilotSign();
    else if (agent == QLatin1String("qwen"))
        sign = qwenSign();
    else if (agent == QLatin1String("kilo"))
        sign = kiloSign();
    else
        return std::nullopt;
    return badge().subtracted(sign);
}

AgentMarkShape::AgentMarkShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Writing the color property emits changed as well, so this one connection covers both agent
    // and colour.
    connect(this, &AgentMarkShape::changed, this, [this] { update(); });
}

void AgentMarkShape::setAgent(const QString& agent) {
    if (agent == agent_) return;
    agent_ = agent;
    // Stored before the signal, so that a binding on known reads the state of the new agent.
    path_ = agentMarkPath(agent);
    emit changed();
}

void AgentMarkShape::paint(QPainter* painter) {
    if (!path_) return;
    // The largest centred square: an item of 40 × 20 gets side 20, an offset of 10 from the left
    // and a scale of 1.25.
    const double side = std::min(width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 16, side / 16);
    painter->fillPath(*path_, color_);
}

}  // namespace tovo::desktop
