#pragma once

#include <cstdint>
#include <vector>

#include "core/design/Color.h"

namespace tovo {

// The cup of the status item as pixels, for trays that draw the item's own pixmap instead of
// a named icon: drawn in ink with a one-pixel halo, so that it reads on light and dark panels.
// On is the cup filled; off is the same cup empty, with its sleeve, at full strength (a dimmed
// empty cup at tray sizes reads as a bin).
struct TrayCup {
    int side = 0;
    // side * side pixels, row by row, each as A, R, G, B bytes (network byte order ARGB32), the
    // colour not premultiplied: the layout of a StatusNotifierItem's pixmaps.
    std::vector<std::uint8_t> argb;

    static TrayCup draw(int side, bool on, Color ink, Color halo);
};

}  // namespace tovo
