/*
 * Builds the interface's line glyphs and the cup on a 16-unit grid and paints them at the size
 * asked for. For a glyph, make() reduces the phase to one wake, fills a stroke path and a fill
 * path, and paintGlyph maps both into the target rectangle. The cup is painted in layers instead:
 * well, drink, foam, outline, then steam, with level and opacities derived from the fill value.
 * The paint functions save and restore the painter, so the caller's state survives.
 */
#include "desktop/glyphs/GlyphPaths.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovo::desktop {

namespace {

constexpr double pi = std::numbers::pi;

// Eases from 0 to 1 with no slope at either end: 0.25 gives about 0.16 and 0.5 gives 0.5. Input
// outside the range is clamped, so callers can pass unbounded ratios.
double smoothStep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Rounds down rather than towards zero, so negative values wrap as well: -0.25 gives 0.75.
double fraction(double value) {
    return value - std::floor(value);
}

void line(QPainterPath& path, QPointF from, QPointF to) {
    path.moveTo(from);
    path.lineTo(to);
}

// Needs at least one point, as the first is read unchecked.
void polyline(QPainterPath& path, std::initializer_list<QPointF> points) {
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it)
        path.lineTo(*it);
}

// x and y are the top left corner of the bounding box, not the centre; side is the diameter.
void circle(QPainterPath& path, double x, double y, double side) {
    path.addEllipse(QRectF(x, y, side, side));
}

void schedule(GlyphPaths& paths, double phase, bool rising) {
    circle(paths.fill, 7.15, 1.15, 1.7);
    polyline(paths.stroke, {{4, 6.4}, {8, 2.6}, {12, 6.4}});
    paths.stroke.addRoundedRect(QRectF(2.2, 6.4, 11.6, 7.6), 1.4, 1.4);
    line(paths.stroke, {5, 9.4}, {11, 9.4});
    line(paths.stroke, {5, 11.6}, {8.6, 11.6});
    if (phase > 0 && phase < 1) {
        // A damped swing in degrees. The sine is 0 at the start and the power is 0 at the end, so
        // it joins the rest position without a jump. At phase 1/7 the angle is about 12.5° when
        // rising, and about -6.9° otherwise.
        const double angle =
            std::pow(1 - phase, 1.6) * std::sin(3.5 * pi * phase) * 16 * (rising ? 1.0 : -0.55);
        QTransform swing;
        // The last call acts first on the points: move the pivot to the origin, rotate, move back.
        // The pivot (8, 2) is the centre of the filled dot, which therefore needs no turning.
        swing.translate(8, 2).rotate(angle).translate(-8, -2);
        paths.stroke = swing.map(paths.stroke);
    }
}

// sink is how far the centre of the sun, of radius 4, lies below the horizon; rays is the share of
// their full length. At rest they are 0 and 1.
void login(GlyphPaths& paths, double p, bool rising) {
    double sink = 0;
    double rays = 1;
    if (p > 0 && p < 1) {
        if (rising) {
            // The sun is up by p = 0.6, halfway (sink 2) at 0.3. The rays start at 0.36 and shoot
            // out fast: at 0.68 they already have 0.875 of their length.
            sink = 4 * (1 - smoothStep(std::min(1.0, p / 0.6)));
            rays = 1 - std::pow(1 - std::clamp((p - 0.36) / 0.64, 0.0, 1.0), 3);
        } else {
            // A dip and return: at p = 0.5 the sun is 2.2 lower and the rays are gone.
            sink = 2.2 * std::sin(pi * p);
            rays = 1 - std::sin(pi * p);
        }
    }
    line(paths.stroke, {1.6, 12.6}, {14.4, 12.6});
    if (sink < 4) {
        // The part of the sun above the horizon, as an arc over the top.
        const double lift = std::asin(std::clamp(sink / 4, -1.0, 1.0));
        // Where the circle crosses the horizon. With sink 0 the arc starts at 180° and sweeps
        // 180°; with sink 2 lift is 30°, so it starts at 210° and sweeps 120°.
        const double startDegrees = (pi + lift) * 180 / pi;
        const double sweepDegrees = (pi - 2 * lift) * 180 / pi;
        const QRectF box(8 - 4, 12.6 + sink - 4, 8, 8);
        // Qt counts angles anticlockwise with y up; the grid's y grows downwards.
        paths.stroke.arcMoveTo(box, -startDegrees);
        paths.stroke.arcTo(box, -startDegrees, -sweepDegrees);
    }
    if (rays > 0) {
        line(paths.stroke, {8, 4.8}, {8, 4.8 - 2.2 * rays});
        line(paths.stroke, {4.4, 6.9}, {4.4 - 1.5 * rays, 6.9 - 1.5 * rays});
        line(paths.stroke, {11.6, 6.9}, {11.6 + 1.5 * rays, 6.9 - 1.5 * rays});
    }
}

void key(GlyphPaths& paths) {
    circle(paths.stroke, 1.7, 4.8, 6.4);
    line(paths.stroke, {8.1, 8}, {14.6, 8});
    line(paths.stroke, {11.6, 8}, {11.6, 11});
    line(paths.stroke, {14, 8}, {14, 10.4});
}

void settings(GlyphPaths& paths) {
    line(paths.stroke, {1.8, 5}, {8.4, 5});
    // The circle spans x from 8.5 to 12.7 and the lines stop just short of it, so that none
    // crosses the open knob.
    circle(paths.stroke, 8.5, 2.9, 4.2);
    line(paths.stroke, {12.8, 5}, {14.2, 5});
    line(paths.stroke, {1.8, 11}, {3.2, 11});
    circle(paths.stroke, 3.3, 8.9, 4.2);
    line(paths.stroke, {7.6, 11}, {14.2, 11});
}

void copy(GlyphPaths& paths) {
    paths.stroke.addRoundedRect(QRectF(5.6, 5.6, 8.4, 8.4), 1.8, 1.8);
    // Just the left and top edges of the rear sheet, joined by a rounded corner; the front sheet
    // would hide the rest.
    paths.stroke.moveTo(2.6, 10.4);
    paths.stroke.lineTo(2.6, 4.4);
    paths.stroke.arcTo(QRectF(2.6, 2.6, 3.6, 3.6), 180, -90);
    paths.stroke.lineTo(10.4, 2.6);
}

void about(GlyphPaths& paths) {
    circle(paths.stroke, 1.6, 1.6, 12.8);
    circle(paths.fill, 7.1, 4, 1.8);
    line(paths.stroke, {8, 7.4}, {8, 11.6});
}

void quit(GlyphPaths& paths) {
    // Open at the top: from −58° to 238° on the grid, that is clockwise on screen.
    const QRectF box(8 - 5.6, 8.8 - 5.6, 11.2, 11.2);
    paths.stroke.arcMoveTo(box, 58);
    // 296° of the circle leaves a gap of 64° centred on the top, where the upright line passes.
    paths.stroke.arcTo(box, 58, -296);
    line(paths.stroke, {8, 1.8}, {8, 7.6});
}

// Maps the path and not the painter, so pen widths aren't scaled along with it.
QPainterPath onGrid(const QPainterPath& path, const QRectF& rect) {
    QTransform scale;
    scale.translate(rect.x(), rect.y()).scale(rect.width() / 16, rect.height() / 16);
    return scale.map(path);
}

}  // namespace

GlyphPaths GlyphPaths::make(Glyph glyph, double phase, bool rising) {
    GlyphPaths paths;
    // Zero and whole numbers mean rest and become 1; otherwise the fraction counts. A caller can
    // thus let the phase grow with each wake: 2.25 is a quarter through the third.
    const double p = phase == 0 ? 1 : fraction(phase) == 0 ? 1 : fraction(phase);
    switch (glyph) {
    case Glyph::schedule:
        schedule(paths, p, rising);
        break;
    case Glyph::login:
        login(paths, p, rising);
        break;
    case Glyph::key:
        key(paths);
        break;
    case Glyph::settings:
        settings(paths);
        break;
    case Glyph::agents:
        polyline(paths.stroke, {{2.6, 4.2}, {6.8, 8}, {2.6, 11.8}});
        line(paths.stroke, {8.8, 11.8}, {13.4, 11.8});
        break;
    case Glyph::copy:
        copy(paths);
        break;
    case Glyph::disclosure:
        polyline(paths.stroke, {{6, 3.6}, {10.4, 8}, {6, 12.4}});
        break;
    case Glyph::about:
        about(paths);
        break;
    case Glyph::quit:
        quit(paths);
        break;
    }
    return paths;
}

void paintGlyph(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color,
                double phase, bool rising) {
    const GlyphPaths paths = GlyphPaths::make(glyph, phase, rising);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The width has to be scaled by hand: 1.875 for a rectangle 24 wide. It follows the width
    // alone, so rect should be square.
    QPen pen(color, 1.25 * rect.width() / 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(onGrid(paths.stroke, rect));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(onGrid(paths.fill, rect));
    painter.restore();
}

namespace {

QPainterPath well() {
    QPainterPath path;
    path.addPolygon(QPolygonF({{4.25, 5.6}, {11.75, 5.6}, {10.5, 14.1}, {5.5, 14.1}}));
    path.closeSubpath();
    return path;
}

QPainterPath wall() {
    QPainterPath path;
    path.moveTo(3.3, 5.6);
    for (const QPointF point : {QPointF(12.7, 5.6),
                                {12.23, 8.6},
                                {12.75, 8.6},
                                {12.3, 11.6},
                                {11.77, 11.6},
                                {11.3, 14.6}})
        path.lineTo(point);
    path.quadTo(11.2, 15.2, 10.6, 15.2);
    path.lineTo(5.4, 15.2);
    path.quadTo(4.8, 15.2, 4.7, 14.6);
    for (const QPointF point : {QPointF(4.23, 11.6), {3.7, 11.6}, {3.25, 8.6}, {3.77, 8.6}})
        path.lineTo(point);
    path.closeSubpath();
    path.addPath(well());
    // The well lies inside the wall's outline, and the odd-even rule turns it into a hole.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath lid() {
    QPainterPath path;
    path.addRoundedRect(QRectF(2.5, 4.6, 11, 1.5), 0.55, 0.55);
    QPainterPath top;
    top.addPolygon(QPolygonF({{3.7, 4.7}, {4.4, 3.6}, {11.6, 3.6}, {12.3, 4.7}}));
    top.closeSubpath();
    // The two parts overlap between y 4.6 and 4.7, so they fuse into one shape.
    return path.united(top);
}

// A band across the whole grid, to be clipped by the well. y grows downwards, so a positive tilt
// lowers the left end and raises the right.
QPainterPath surface(double level, double tilt, double depth) {
    QPainterPath path;
    path.addPolygon(QPolygonF({{0, level + tilt},
                               {16, level - tilt},
                               {16, level - tilt + depth},
                               {0, level + tilt + depth}}));
    path.closeSubpath();
    return path;
}

QPainterPath wisp(double x, double base, double height) {
    QPainterPath path;
    path.moveTo(x, base);
    path.cubicTo(x - 1.1, base - 0.35 * height, x + 1.2, base - 0.6 * height, x + 0.3,
                 base - height);
    return path;
}

// The part of a path between two fractions of its length, sampled finely enough for a
// curve a few units long.
QPainterPath trimmed(const QPainterPath& path, double from, double to) {
    QPainterPath part;
    constexpr int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        const QPointF point =
            path.pointAtPercent(std::clamp(from + (to - from) * i / steps, 0.0, 1.0));
        if (i == 0) {
            part.moveTo(point);
        } else {
            part.lineTo(point);
        }
    }
    return part;
}

}  // namespace

void paintCup(QPainter& painter, const QRectF& rect, double fillValue, double steam,
              const CupColors& colors) {
    const double side = std::min(rect.width(), rect.height());
    const double u = side / 16;
    const double f = std::clamp(fillValue, 0.0, 1.0);
    const double over = fillValue - 1;
    // Empty is 14.1, the bottom of the well, and full is 6.7. Overfilling raises the drink
    // further, by 0.3 at most: a fill of 1.1 gives 6.5.
    const double level = 14.1 - 7.4 * f - (over > 0 ? 2 * std::min(0.15, over) : 0);
    // The surface is level when empty, half full and full, and leans most at a quarter and three
    // quarters.
    const double tilt = 0.35 * std::sin(2 * pi * f);
    // Foam appears above a fill of 0.6 and steam above 0.8; each is half visible midway, at 0.8
    // and 0.9.
    const double foam = smoothStep((f - 0.6) / 0.4);
    const double visibility =
        fillValue <= 0 ? 0 : smoothStep((std::min(1.0, fillValue) - 0.8) / 0.2);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(u, u);
    painter.setPen(Qt::NoPen);

    const QPainterPath inside = well();
    painter.setBrush(colors.well);
    painter.drawPath(inside);
    painter.setBrush(QColor(0x8F, 0xAE, 0x3E));
    painter.drawPath(inside.intersected(surface(level, tilt, 16)));
    painter.setOpacity(foam);
    painter.setBrush(QColor(0xC3, 0xD6, 0x8A));
    painter.drawPath(inside.intersected(surface(level, tilt, 0.9)));

    // The outline: the wall and the lid, filled and stroked, as one shape.
    QPainterPathStroker stroker;
    stroker.setWidth(0.35);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath cupWall = wall();
    const QPainterPath cupLid = lid();
    QPainterPath outline = cupWall;
    outline = outline.united(stroker.createStroke(cupWall));
    outline = outline.united(cupLid).united(stroker.createStroke(cupLid));
    // Undoes the foam's opacity, which would otherwise carry over to the outline.
    painter.setOpacity(1);
    painter.setBrush(colors.label);
    painter.drawPath(outline);
    // Strong ink over the label ink, as opaque as the cup is full, so the outline darkens or
    // lightens gradually with the fill.
    painter.setOpacity(f);
    painter.setBrush(colors.ink);
    painter.drawPath(outline);

    struct Wisp {
        QPainterPath path;
        double phase;
    };
    // The wisps run half a cycle apart, so one is at its strongest while the other has faded.
    for (const Wisp& each : {Wisp{wisp(6.6, 3.5, 3.2), fraction(steam)},
                             Wisp{wisp(9.5, 3.5, 2.5), fraction(steam + 0.5)}}) {
        // The wisp first grows up from its base, then withdraws from the base upwards: at phase
        // 0.275 its lower half shows, at 0.7 its upper half.
        const double from = smoothStep((each.phase - 0.4) / 0.6);
        const double to = smoothStep(each.phase / 0.55);
        // Fades at both ends of the cycle, and while less than a quarter of the wisp shows.
        const double opacity = std::pow(std::sin(pi * each.phase), 2) *
                               smoothStep(4 * (to - from)) * 0.85 * visibility;
        if (opacity <= 0 || to <= from) continue;
        painter.save();
        painter.translate(0, -0.8 * each.phase);
        painter.setOpacity(opacity);
        painter.setPen(
            QPen(colors.label, std::pow(u, 0.8) / u, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(trimmed(each.path, from, to));
        painter.restore();
    }
    painter.restore();
}

void paintCupSilhouette(QPainter& painter, const QRectF& rect, const QColor& color, bool full) {
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 16, side / 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPathStroker stroker;
    stroker.setWidth(0.6);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath shape = wall().united(stroker.createStroke(wall())).united(lid());
    // 6.7 is the level paintCup reaches at a fill of 1.
    if (full) shape = shape.united(well().intersected(surface(6.7, 0, 16)));
    painter.drawPath(shape);
    painter.restore();
}

}  // namespace tovo::desktop
