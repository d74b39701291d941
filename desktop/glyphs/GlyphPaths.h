#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace tovo::desktop {

// The nine line glyphs of the interface, in the design's order.
enum class Glyph { schedule, login, key, settings, agents, copy, disclosure, about, quit };

// A glyph on the 16 × 16 grid (y downwards): the path to stroke (1.25 units wide, round caps
// and joins) and the path to fill. phase is the wake animation's phase (1 at rest).
struct GlyphPaths {
    QPainterPath stroke;
    QPainterPath fill;
    static GlyphPaths make(Glyph glyph, double phase = 1, bool rising = true);
};

// Draws a glyph into rect in one colour.
void paintGlyph(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color,
                double phase = 1, bool rising = true);

// The colours the cup is drawn in: the empty well, the label ink and the strong ink.
struct CupColors {
    QColor well;
    QColor label;
    QColor ink;
};

// The takeaway cup with its lid: filled to `fill` (0 empty, 1 full), its steam at phase
// `steam`, centred in rect.
void paintCup(QPainter& painter, const QRectF& rect, double fill, double steam,
              const CupColors& colors);

// The cup in one colour for the status item: its outline, and the inside filled when full.
void paintCupSilhouette(QPainter& painter, const QRectF& rect, const QColor& color, bool full);

}  // namespace tovo::desktop
