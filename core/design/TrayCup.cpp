/*
 * Draws the cup in software, without a graphics library. Outlines on a 16-unit square are sampled
 * into a coverage value per pixel, that coverage is grown by one pixel to make the halo, and ink
 * is then laid over halo to give the final bytes. Coverage, ring and pixels share one row-by-row
 * index, y * side + x.
 */
#include "core/design/TrayCup.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tovo {

namespace {

// The cup's outlines on a 16-unit square, as the symbolic icons draw them.
struct Point {
    // In units of the 16-unit square, with y growing downwards like the pixel rows.
    double x;
    double y;
};
using Outline = std::vector<Point>;
// Outlines combined by the even-odd rule, as one path with holes.
using Shape = std::vector<Outline>;

Shape wall() {
    // The first outline is the cup's outside, wider between 8.6 and 11.6 where the sleeve sits.
    // The second lies within it, so the even-odd rule makes it the hollow.
    return {{{3.3, 5.6},
             {12.7, 5.6},
             {12.23, 8.6},
             {12.75, 8.6},
             {12.3, 11.6},
             {11.77, 11.6},
             {11.3, 14.6},
             {11.0, 15.2},
             {5.0, 15.2},
             {4.7, 14.6},
             {4.23, 11.6},
             {3.7, 11.6},
             {3.25, 8.6},
             {3.77, 8.6}},
            {{4.25, 5.6}, {11.75, 5.6}, {10.5, 14.1}, {5.5, 14.1}}};
}

Shape lid() {
    return {{{2.5, 4.6}, {13.5, 4.6}, {13.5, 6.1}, {2.5, 6.1}},
            {{3.7, 4.6}, {4.4, 3.6}, {11.6, 3.6}, {12.3, 4.6}}};
}

Shape coffee() {
    return {{{4.92, 7.6}, {11.46, 7.6}, {10.5, 14.1}, {5.5, 14.1}}};
}

Shape sleeve() {
    // Its slanted sides follow the edges of the wall's hollow, so the band joins the wall on both
    // sides.
    return {{{4.69, 8.6}, {11.31, 8.6}, {10.87, 11.6}, {5.13, 11.6}}};
}

bool inside(const Outline& outline, Point p) {
    bool in = false;
    // Counts the edges crossed by a ray from p towards larger x; an odd count means inside. j
    // trails i by one and starts at the last point, which closes the outline.
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const Point a = outline[i];
        const Point b = outline[j];
        // The first test holds only when the edge's ends lie on different sides of p's row, so b.y
        // - a.y can't be zero in the division after it.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            in = !in;
        }
    }
    return in;
}

bool inside(const Shape& shape, Point p) {
    bool in = false;
    for (const Outline& outline : shape) {
        if (inside(outline, p)) in = !in;
    }
    return in;
}

// Coverage of each pixel, from 4 x 4 samples.
std::vector<double> coverage(int side, const std::vector<Shape>& shapes) {
    constexpr int samples = 4;
    std::vector<double> cover(static_cast<std::size_t>(side * side), 0.0);
    const double scale = 16.0 / side;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid within the pixel. At side 16 the
                    // scale is 1 and pixel 0 is sampled at 0.125, 0.375, 0.625 and 0.875.
                    const Point p{(x + (sx + 0.5) / samples) * scale,
                                  (y + (sy + 0.5) / samples) * scale};
                    // Shapes are united, not combined by even-odd: the lid and the wall overlap
                    // between 5.6 and 6.1, and as one shape they would cancel out there.
                    if (std::any_of(shapes.begin(), shapes.end(),
                                    [p](const Shape& shape) { return inside(shape, p); })) {
                        ++hits;
                    }
                }
            }
            cover[static_cast<std::size_t>(y * side + x)] = hits / double(samples * samples);
        }
    }
    return cover;
}

std::vector<double> dilated(const std::vector<double>& cover, int side) {
    std::vector<double> grown(cover.size(), 0.0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double most = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
                    // Takes the highest coverage among the pixel and its neighbours, diagonals
                    // included. Reading from cover and writing to grown keeps the growth to one
                    // pixel, as grown values aren't read again.
                    most = std::max(most, cover[static_cast<std::size_t>(ny * side + nx)]);
                }
            }
            grown[static_cast<std::size_t>(y * side + x)] = most;
        }
    }
    return grown;
}

std::uint8_t byte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

}  // namespace

TrayCup TrayCup::draw(int side, bool on, Color ink, Color halo) {
    TrayCup cup;
    // An empty cup with side 0 is the answer here; going on would divide by the side in
    // coverage().
    if (side <= 0) return cup;
    cup.side = side;
    const auto cover = coverage(side, {wall(), lid(), on ? coffee() : sleeve()});
    const auto ring = dilated(cover, side);
    cup.argb.reserve(cover.size() * 4);
    for (std::size_t i = 0; i < cover.size(); ++i) {
        const double front = cover[i] * ink.alpha;
        // The halo shows only through what the ink leaves open. With both colours opaque, coverage
        // 0.5 and ring 1, front and back are 0.5 each and alpha is 1.
        const double back = ring[i] * halo.alpha * (1 - front);
        const double alpha = front + back;
        const auto mix = [&](double a, double b) {
            // Dividing by alpha undoes the weighting, since the pixels hold colour that isn't
            // premultiplied. A fully transparent pixel has nothing to divide by and gets 0.
            return alpha > 0 ? (a * front + b * back) / alpha : 0.0;
        };
        cup.argb.push_back(byte(alpha));
        cup.argb.push_back(byte(mix(ink.redComponent(), halo.redComponent())));
        cup.argb.push_back(byte(mix(ink.greenComponent(), halo.greenComponent())));
        cup.argb.push_back(byte(mix(ink.blueComponent(), halo.blueComponent())));
    }
    return cup;
}

}  // namespace tovo
