// The small pictures without words: the ball and the waiting ball, the aim marker, the clock and
// score panel, the settings gear, the two marks of the settings screen and the application icon.
#include <cmath>

#include "Hoop.h"
#include "Layout.h"
#include "Paint.h"
#include "Pictures.h"

namespace pictures {
namespace {

using namespace layout;
using paint::Hex;
using paint::Mix;
using paint::Rgb;

constexpr double kPi = 3.14159265358979323846;

// A basketball of radius r centred at (cx, cy): shaded leather, black seams, a rim shadow.
void DrawBall(cairo_t* cr, double cx, double cy, double r) {
    cairo_save(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    // The gradient's small inner circle sits up and to the left of the centre, which puts the
    // highlight there and lets the shade deepen towards the lower right.
    cairo_pattern_t* body = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r);
    const Rgb light = Hex(0xFFA055), mid = Hex(0xE8701E), dark = Hex(0x9A3A0C);
    cairo_pattern_add_color_stop_rgb(body, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(body, 0.6, mid.r, mid.g, mid.b);
    cairo_pattern_add_color_stop_rgb(body, 1, dark.r, dark.g, dark.b);
    cairo_set_source(cr, body);
    // The circle is kept after the fill because it becomes the clip below, which trims the seams
    // to the ball.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_clip(cr);

    // Seams: one across, one down, and two curves either side.
    cairo_set_source_rgba(cr, 0.12, 0.05, 0.02, 0.9);
    // The constant part keeps the seams visible on small balls: r = 15.5 gives a width of about
    // 1.75.
    cairo_set_line_width(cr, r * 0.09 + 0.35);
    cairo_move_to(cr, cx - r, cy);
    cairo_curve_to(cr, cx - r * 0.4, cy + r * 0.12, cx + r * 0.4, cy + r * 0.12, cx + r, cy);
    cairo_stroke(cr);
    cairo_move_to(cr, cx + r * 0.06, cy - r);
    cairo_curve_to(cr, cx - r * 0.08, cy - r * 0.4, cx - r * 0.08, cy + r * 0.4, cx + r * 0.06, cy + r);
    cairo_stroke(cr);
    // This circle is centred outside the ball, so only its near side shows, crossing the middle
    // line at 1.35r - 0.95r = 0.4r left of centre. Its ends lie about 1.06r from the ball's
    // centre, just outside, so the clip cuts them cleanly at the edge.
    cairo_arc(cr, cx - r * 1.35, cy, r * 0.95, -0.9, 0.9);
    cairo_stroke(cr);
    // The mirror image. The angles run downwards through kPi, so it needs arc_negative; cairo_arc
    // would take the long way round.
    cairo_arc_negative(cr, cx + r * 1.35, cy, r * 0.95, kPi + 0.9, kPi - 0.9);
    cairo_stroke(cr);
    cairo_reset_clip(cr);

    // A stroke of width 1 at r - 0.5 covers r - 1 to r, so the edge line does not make the ball
    // larger.
    cairo_arc(cr, cx, cy, r - 0.5, 0, 2 * kPi);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0.25, 0.08, 0.02, 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Builds the outline tooth by tooth and leaves it as the current path, replacing whatever was
// there. Each step holds an arc on the inner radius, a sloping flank, the tip on the outer radius
// and a flank back down; the next cairo_arc adds the straight link to the following tooth. With 8
// teeth a step is 45 degrees and a tip spans 0.28 of it, 12.6 degrees.
void GearPath(cairo_t* cr, double cx, double cy, double outer, double inner, int teeth) {
    cairo_new_path(cr);
    const double step = 2 * kPi / teeth;
    for (int i = 0; i < teeth; ++i) {
        const double a = i * step;
        cairo_arc(cr, cx, cy, inner, a - step * 0.5, a - step * 0.22);
        cairo_line_to(cr, cx + outer * std::cos(a - step * 0.14), cy + outer * std::sin(a - step * 0.14));
        cairo_arc(cr, cx, cy, outer, a - step * 0.14, a + step * 0.14);
        cairo_line_to(cr, cx + inner * std::cos(a + step * 0.22), cy + inner * std::sin(a + step * 0.22));
    }
    cairo_close_path(cr);
}

}  // namespace

cairo_surface_t* Ball() {
    cairo_surface_t* s = paint::NewSurface(kBallSize, kBallSize);
    cairo_t* cr = cairo_create(s);
    // Radius 15.5 in a 32-pixel picture leaves half a pixel on each side for the smoothed edge.
    DrawBall(cr, kBallSize / 2.0, kBallSize / 2.0, kBallSize / 2.0 - 0.5);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* BallStart() {
    cairo_surface_t* s = paint::NewSurface(kBallSize, kBallSize);
    cairo_t* cr = cairo_create(s);
    const double c = kBallSize / 2.0;
    // A glowing yellow ring around a slightly smaller ball says "this one is yours".
    cairo_pattern_t* glow = cairo_pattern_create_radial(c, c, 12, c, c, c);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.95, 0.5, 1.0);
    cairo_pattern_add_color_stop_rgba(glow, 0.5, 1, 0.88, 0.3, 0.85);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.8, 0.2, 0);
    cairo_arc(cr, c, c, c, 0, 2 * kPi);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_arc(cr, c, c, c - 2.2, 0, 2 * kPi);
    cairo_set_line_width(cr, 1.4);
    cairo_set_source_rgba(cr, 1, 1, 0.85, 0.95);
    cairo_stroke(cr);
    DrawBall(cr, c, c, c - 3);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* Target() {
    cairo_surface_t* s = paint::NewSurface(kTargetSize, kTargetSize);
    cairo_t* cr = cairo_create(s);
    const double c = kTargetSize / 2.0;
    // Rebuilds the path for each pass, since cairo_stroke consumes it. The four arms run from 1.5
    // to 8 pixels in from the edges and so cross the ring, which lies 4.5 pixels in.
    auto crosshair = [&] {
        cairo_new_path(cr);
        cairo_arc(cr, c, c, 7.5, 0, 2 * kPi);
        cairo_move_to(cr, c, 1.5);
        cairo_line_to(cr, c, 8);
        cairo_move_to(cr, c, kTargetSize - 1.5);
        cairo_line_to(cr, c, kTargetSize - 8);
        cairo_move_to(cr, 1.5, c);
        cairo_line_to(cr, 8, c);
        cairo_move_to(cr, kTargetSize - 1.5, c);
        cairo_line_to(cr, kTargetSize - 8, c);
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    crosshair();
    // The dark pass is wider than the white one over it, which leaves 0.9 pixels of dark edge on
    // both sides and keeps the marker readable on light and dark backgrounds.
    cairo_set_line_width(cr, 3.4);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_stroke(cr);
    crosshair();
    cairo_set_line_width(cr, 1.6);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_stroke(cr);
    cairo_arc(cr, c, c, 2.4, 0, 2 * kPi);
    paint::SetColor(cr, Hex(0xFF3B30));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* Board() {
    cairo_surface_t* s = paint::NewSurface(kPanelW, kPanelH);
    cairo_t* cr = cairo_create(s);
    // Frame with a bevel, then a dark window for the digits.
    paint::RoundedRect(cr, 1, 1, kPanelW - 2, kPanelH - 2, 9);
    paint::SetVerticalGradient(cr, 0, Hex(0x5A6378), kPanelH, Hex(0x262B36), 0.95);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_stroke(cr);
    paint::RoundedRect(cr, 2.5, 2.5, kPanelW - 5, kPanelH - 5, 8);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_stroke(cr);
    // The window spans y = 11 to 44 on the 50-pixel panel. The deeper margin at the top makes room
    // for the lamps, and the gradient below ends at the same 44.
    paint::RoundedRect(cr, 7, 11, kPanelW - 14, kPanelH - 17, 5);
    paint::SetVerticalGradient(cr, 11, Hex(0x07090D), kPanelH - 6, Hex(0x151A24), 0.96);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_stroke(cr);
    // Three indicator lamps in the top bezel.
    for (int i = 0; i < 3; ++i) {
        // Lamp centres fall at x = 60, 70 and 80, symmetric about the panel's middle. They cover y
        // = 4.4 to 8, clear of the window's top.
        cairo_arc(cr, kPanelW / 2.0 - 10 + i * 10, 6.2, 1.8, 0, 2 * kPi);
        paint::SetColor(cr, i == 1 ? Hex(0xFFB23A) : Hex(0xE8561E), 0.9);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* SettingsGear() {
    const int n = kSettingsSize;
    const double c = n / 2.0;
    cairo_surface_t* s = paint::NewSurface(n, n);
    cairo_t* cr = cairo_create(s);
    cairo_arc(cr, c, c, c - 1, 0, 2 * kPi);
    paint::SetVerticalGradient(cr, 0, Hex(0x3A4256), n, Hex(0x1A1E28), 0.85);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_stroke(cr);
    GearPath(cr, c, c + 0.5, 15.5, 11, 8);
    cairo_arc_negative(cr, c, c + 0.5, 4.8, 2 * kPi, 0);
    // Points in the hub circle are enclosed by both the gear and the circle, an even count, so
    // they stay unpainted and the disc shows through. The rule remains set for the second gear as
    // well.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_save(cr);
    cairo_translate(cr, 0, 1.2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill_preserve(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
    GearPath(cr, c, c, 15.5, 11, 8);
    cairo_arc_negative(cr, c, c, 4.8, 2 * kPi, 0);
    // Runs from 6 to 38, just past the gear's own 6.5 to 37.5, so nearly the full colour range
    // shows on it.
    paint::SetVerticalGradient(cr, c - 16, Hex(0xFFFFFF), c + 16, Hex(0xC9D0DC));
    cairo_fill(cr);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* CheckMark(bool marked) {
    const int n = kMarkSize;
    cairo_surface_t* s = paint::NewSurface(n, n);
    cairo_t* cr = cairo_create(s);
    paint::RoundedRect(cr, 3, 3, n - 6, n - 6, 6);
    paint::SetVerticalGradient(cr, 3, Hex(0xFDFDFD), n - 3, Hex(0xC8CED8));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    paint::SetColor(cr, Hex(0x2A3040));
    cairo_stroke(cr);
    // The box is the same in both states, so switching between the two pictures changes only the
    // tick.
    if (marked) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        auto tick = [&] {
            cairo_new_path(cr);
            cairo_move_to(cr, 8.5, 16.5);
            cairo_line_to(cr, 14, 23);
            cairo_line_to(cr, 27, 5.5);
        };
        tick();
        // The wide dark stroke goes first; the green one on top, 4 wide, leaves 1.5 pixels of it
        // as an outline.
        cairo_set_line_width(cr, 7);
        paint::SetColor(cr, Hex(0x0E3B16));
        cairo_stroke(cr);
        tick();
        cairo_set_line_width(cr, 4);
        paint::SetColor(cr, Hex(0x37C24A));
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return s;
}

namespace {

// The icon's picture: the game's own hoop, scaled up, with a ball dropping through it, centred in the
// kIconSize square at the given size (1.75 on the rounded tile).
void DrawIconHoop(cairo_t* cr, double scale) {
    const double n = kIconSize, centreX = 100, centreY = 168;
    cairo_save(cr);
    // Puts the hoop point (100, 168) at the icon's middle for any scale. At 1.75 the offsets are
    // -47 and -166, and 100 * 1.75 - 47 = 168 * 1.75 - 166 = 128. The translation comes before
    // cairo_scale so that it is not scaled itself.
    cairo_translate(cr, n / 2.0 - scale * centreX, n / 2.0 - scale * centreY);
    cairo_scale(cr, scale, scale);
    // The order gives the depth: the back of the hoop, then the ball, then the front of the rim
    // and net over it. All three share the layout's screen coordinates, where the ball's centre is
    // 5 below the rim line.
    hoop::DrawBack(cr, hoop::Colors{Hex(0xFFFFFF), 0.95, Hex(0xC93A2A), Hex(0xC93A2A), Hex(0x9AA1AD), 0});
    DrawBall(cr, layout::kRimCentreX + 2, 191, 15.5);
    hoop::DrawFront(cr);
    cairo_restore(cr);
}

}  // namespace

void DrawIcon(cairo_t* cr) {
    const double n = kIconSize;
    cairo_save(cr);
    paint::RoundedRect(cr, 8, 8, n - 16, n - 16, 48);
    paint::SetVerticalGradient(cr, 8, Hex(0x2B3F8C), n - 8, Hex(0x141C44));
    // The tile's outline is kept for the clip, which confines the hoop to the rounded shape. The
    // area outside it is left untouched, so the corners stay transparent on a new surface, and the
    // restore removes the clip.
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    DrawIconHoop(cr, 1.75);
    cairo_restore(cr);
}

void DrawFullBleedIcon(cairo_t* cr, double hoopScale) {
    const double n = kIconSize;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, n, n);
    paint::SetVerticalGradient(cr, 0, Hex(0x2B3F8C), n, Hex(0x141C44));
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    // The hoop shrinks or grows about the icon's middle, so a smaller hoopScale widens the margin
    // around it without moving it off centre.
    DrawIconHoop(cr, hoopScale);
    cairo_restore(cr);
}

}  // namespace pictures
