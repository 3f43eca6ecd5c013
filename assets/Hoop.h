// The hoop drawn in screen coordinates: its back half (into each background, behind the balls) and
// its front half (into "basket.png", over the balls), split along the rim's ellipse so the two meet.
// Depends on cairo, Paint.h and Layout.h.
#pragma once

#include <cairo.h>

#include "Paint.h"

namespace hoop {

struct Colors {
    paint::Rgb boardFace;   // the backboard's face
    double boardAlpha;      // below 1 for a glass board
    paint::Rgb boardFrame;  // its edge
    paint::Rgb square;      // the shooter's square above the rim
    paint::Rgb steel;       // bracket and rim plate
    double shadowAlpha;     // the hoop's shadow on the wall
};

/// The orange of the rim, the same in every background.
paint::Rgb RimColor();
/// Bracket, backboard, back of the rim and back of the net.
void DrawBack(cairo_t* cr, const Colors& colors);
/// Front of the rim and of the net.
void DrawFront(cairo_t* cr);

}  // namespace hoop
