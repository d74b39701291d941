/*
 * Translates the item's glyph name into the enum and paints that glyph in the largest centred
 * square, repainting on every property change.
 */
#include "desktop/glyphs/GlyphShape.h"

#include <QPainter>
#include <array>
#include <utility>

#include "desktop/glyphs/GlyphPaths.h"

namespace tovo::desktop {

namespace {

Glyph glyphNamed(const QString& name) {
    static const std::array<std::pair<const char*, Glyph>, 9> names{{
        {"schedule", Glyph::schedule},
        {"login", Glyph::login},
        {"key", Glyph::key},
        {"settings", Glyph::settings},
        {"agents", Glyph::agents},
        {"copy", Glyph::copy},
        {"disclosure", Glyph::disclosure},
        {"about", Glyph::about},
        {"quit", Glyph::quit},
    }};
    for (const auto& [text, glyph] : names) {
        if (name == QLatin1String(text)) return glyph;
    }
    // An unknown or misspelt name shows the about glyph rather than nothing.
    return Glyph::about;
}

}  // namespace

GlyphShape::GlyphShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &GlyphShape::changed, this, [this] { update(); });
}

void GlyphShape::paint(QPainter* painter) {
    // The square matters: paintGlyph scales both axes separately and takes the line width from the
    // width alone.
    const double side = std::min(width(), height());
    paintGlyph(*painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
               glyphNamed(glyph_), color_, wakes_, rising_);
}

}  // namespace tovo::desktop
