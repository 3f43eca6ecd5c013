// The four backgrounds: a wall from the top down to the floor line, the ground below it, a narrow
// wall edge at x 0 and the back half of the hoop. Each theme uses its own seeded random source.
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

// True when the point lies under the clock and score panels or the settings button, where the
// backgrounds stay plain.
bool UnderHud(double x, double y) {
    // There is no right-hand limit: the test takes everything from 10 pixels left of the clock
    // panel to the screen's edge, and down to 8 pixels below the panel.
    if (y < kPanelY + kPanelH + 8 && x > kClockPanelX - 10) return true;
    if (y < kSettingsY + kSettingsSize + 8 && x < kSettingsX + kSettingsSize + 10) return true;
    return false;
}

// Cairo fills the whole current path and then clears it. Call this only with no path pending:
// points left by an unfinished shape would be filled in this colour and lost to the caller.
void FillRect(cairo_t* cr, double x, double y, double w, double h, Rgb c, double a = 1) {
    cairo_rectangle(cr, x, y, w, h);
    paint::SetColor(cr, c, a);
    cairo_fill(cr);
}

// Takes two edges, not a top and a height. The gradient runs between the same two edges, so the
// colours are reached exactly at y0 and y1.
void VerticalBand(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
    cairo_rectangle(cr, 0, y0, kScreenW, y1 - y0);
    paint::SetVerticalGradient(cr, y0, top, y1, bottom);
    cairo_fill(cr);
}

// Darkens the edges of the wall a little so the middle of the field stands out.
void Vignette(cairo_t* cr, double y1, double strength) {
    // The shade is clear within 120 pixels of (430, 230) and reaches full strength at 560. With
    // strength 0.35, a point 340 pixels away is halfway and gets 0.175. Beyond 560 the last stop
    // carries on, as Cairo pads gradients by default.
    cairo_pattern_t* p = cairo_pattern_create_radial(430, 230, 120, 430, 230, 560);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, strength);
    cairo_rectangle(cr, 0, 0, kScreenW, y1);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// The corner where the wall at x 0 stands: a narrow edge with a shadow falling to the right.
void WallEdge(cairo_t* cr, Rgb edge) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 14, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, 14, kFloorY);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Painted after the shadow, so these 3 pixels keep their pure colour and the shadow shows only
    // from x 3 to 14.
    FillRect(cr, 0, 0, 3, kFloorY, edge);
}

// A dark line along the foot of the wall, ending at the floor line, so the floor's edge reads clearly.
void FloorLine(cairo_t* cr, Rgb line) { FillRect(cr, 0, kFloorY - 2, kScreenW, 2, line); }

// Rows of planks or tiles below the floor line, growing towards the viewer.
template <typename PaintCell>
void FloorRows(double firstHeight, double growth, PaintCell paintCell) {
    // With 7 and 1.22 the rows are 7, 8.54 and about 10.4 pixels high. The first height must be
    // positive and the growth not below 1, or the sum of the rows could stop short of the screen's
    // bottom and the loop would not end. The last row may overrun the surface, which cuts it off.
    double y = kFloorY, h = firstHeight;
    int row = 0;
    while (y < kScreenH) {
        paintCell(row, y, h);
        y += h;
        h *= growth;
        ++row;
    }
}

// ---- Indoor gym ----------------------------------------------------------------------------

void GymWall(cairo_t* cr, paint::Random& rnd) {
    VerticalBand(cr, 0, kFloorY, Hex(0x2A3A57), Hex(0x3D5273));
    // Painted block wall.
    const double bw = 48, bh = 24;
    // Row 13 is the last: it starts at 312 and ends at 336, a little below the top of the pads at
    // 330. The pads are painted later and cover the overlap, so no gap shows between them.
    for (int row = 0; row * bh < 330; ++row) {
        const double off = (row % 2) * bw / 2;
        for (double x = -off; x < kScreenW; x += bw) {
            // The sign picks white or black and the size becomes the alpha: 0.02 lightens a block
            // by 2 percent, -0.02 darkens it by the same amount.
            const double tint = rnd.Range(-0.025, 0.025);
            cairo_rectangle(cr, x + 1, row * bh + 1, bw - 2, bh - 2);
            cairo_set_source_rgba(cr, tint > 0 ? 1 : 0, tint > 0 ? 1 : 0, tint > 0 ? 1 : 0, std::fabs(tint));
            cairo_fill(cr);
        }
        FillRect(cr, 0, row * bh, kScreenW, 1.2, Rgb{0, 0, 0}, 0.22);
    }
    // The upright joints get a pass of their own, on top of the finished blocks. The row offset
    // must be the same as in the loop above, or the joints would run through the blocks.
    for (int row = 0; row * bh < 330; ++row) {
        const double off = (row % 2) * bw / 2;
        for (double x = -off; x < kScreenW; x += bw) FillRect(cr, x, row * bh, 1.2, bh, Rgb{0, 0, 0}, 0.18);
    }
    // High windows with daylight, below the panels.
    for (int i = 0; i < 4; ++i) {
        // The windows start at x 236, 374, 512 and 650, and the last one ends at 746.
        const double x = 236 + i * 138, y = 78, w = 96, h = 64;
        paint::RoundedRect(cr, x - 4, y - 4, w + 8, h + 8, 3);
        paint::SetColor(cr, Hex(0x1B2436));
        cairo_fill(cr);
        cairo_rectangle(cr, x, y, w, h);
        paint::SetVerticalGradient(cr, y, Hex(0x9CC7E8), y + h, Hex(0x5D8DB8));
        cairo_fill(cr);
        // Two bars split the 96-pixel pane into thirds, at 32 and 64. Taking off 1.5 centres each
        // 3-pixel bar on its division.
        for (int k = 1; k < 3; ++k) FillRect(cr, x + k * w / 3 - 1.5, y, 3, h, Hex(0x1B2436));
        FillRect(cr, x, y + h / 2 - 1.5, w, 3, Hex(0x1B2436));
        // A slanted streak of reflected light, 16 pixels wide and leaning 32 to the right. Its
        // offsets stay between 8 and 56, inside the 96-pixel pane, so it needs no clip.
        cairo_move_to(cr, x + 8, y + h);
        cairo_line_to(cr, x + 40, y);
        cairo_line_to(cr, x + 56, y);
        cairo_line_to(cr, x + 24, y + h);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
        cairo_fill(cr);
    }
    // Team stripe along the wall.
    FillRect(cr, 0, 214, kScreenW, 10, Hex(0xE0A526), 0.9);
    FillRect(cr, 0, 226, kScreenW, 4, Hex(0xE0A526), 0.6);
    // Padded panels along the foot of the wall.
    const double padTop = 330;
    cairo_rectangle(cr, 0, padTop, kScreenW, kFloorY - padTop);
    paint::SetVerticalGradient(cr, padTop, Hex(0xB23A33), kFloorY, Hex(0x7E2420));
    cairo_fill(cr);
    FillRect(cr, 0, padTop, kScreenW, 3, Hex(0xD9D9D9));
    for (double x = 100; x < kScreenW; x += 100) {
        // A dark line with a thin light one on its right reads as a groove between two pads.
        FillRect(cr, x - 1, padTop + 3, 2, kFloorY - padTop - 3, Rgb{0, 0, 0}, 0.35);
        FillRect(cr, x + 1, padTop + 3, 1, kFloorY - padTop - 3, Rgb{1, 1, 1}, 0.12);
    }
    Vignette(cr, kFloorY, 0.35);
}

void GymFloor(cairo_t* cr, paint::Random& rnd) {
    FillRect(cr, 0, kFloorY, kScreenW, kScreenH - kFloorY, Hex(0xC8904F));
    FloorRows(7, 1.22, [&](int row, double y, double h) {
        // Each row begins up to 120 pixels left of the screen, so the plank ends of neighbouring
        // rows do not line up and the left edge has no gap.
        double x = -rnd.Range(0, 120);
        while (x < kScreenW) {
            // Planks get longer as well as taller towards the viewer: row 0 draws 90 to 200
            // pixels, row 4 has the factor 1.6 and draws 144 to 320.
            const double len = rnd.Range(90, 200) * (1 + row * 0.15);
            const Rgb wood = Mix(Hex(0xD39B5A), Hex(0xB07538), rnd.Uniform());
            cairo_rectangle(cr, x, y, len, h);
            paint::SetColor(cr, wood);
            cairo_fill(cr);
            FillRect(cr, x, y, 1, h, Rgb{0.25, 0.13, 0.05}, 0.45);
            x += len;
        }
        FillRect(cr, 0, y, kScreenW, 1, Rgb{0.25, 0.13, 0.05}, 0.5);
    });
    // Gloss: the lights reflect as a soft band.
    cairo_rectangle(cr, 0, kFloorY, kScreenW, kScreenH - kFloorY);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, kFloorY, 0, kScreenH);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 0.45, 1, 0.95, 0.85, 0.22);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.15);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Court lines.
    FillRect(cr, 0, 436, kScreenW, 4, Hex(0x1F4E9C), 0.85);
    FillRect(cr, 420, 404, 4, 32, Hex(0x1F4E9C), 0.85);
    FloorLine(cr, Hex(0x1A1A1A));
}

// ---- Street court --------------------------------------------------------------------------

void StreetWall(cairo_t* cr, paint::Random& rnd) {
    FillRect(cr, 0, 0, kScreenW, kFloorY, Hex(0x4A2A24));
    // Each brick is inset by 1.5 pixels on all sides, so 3 pixels of the base colour stay visible
    // between neighbours as mortar.
    const double bw = 40, bh = 16;
    for (int row = 0; row * bh < kFloorY; ++row) {
        const double off = (row % 2) * bw / 2;
        for (double x = -off; x < kScreenW; x += bw) {
            const Rgb brick = Mix(Hex(0x9A4A36), Hex(0x6E3024), rnd.Uniform());
            paint::RoundedRect(cr, x + 1.5, row * bh + 1.5, bw - 3, bh - 3, 1.5);
            paint::SetColor(cr, brick);
            cairo_fill(cr);
            if (rnd.Uniform() < 0.25) {
                paint::RoundedRect(cr, x + 3, row * bh + 3, bw - 10, 3, 1);
                cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
                cairo_fill(cr);
            }
        }
    }
    // Graffiti across the middle of the wall.
    cairo_save(cr);
    // Moving the origin first makes the text turn about its own position instead of the screen's
    // corner. The angle is in radians, and as y points down, a negative one lifts the right-hand
    // end.
    cairo_translate(cr, 500, 215);
    cairo_rotate(cr, -0.08);
    paint::TextStyle tag;
    tag.size = 92;
    tag.top = Hex(0x3FD0C9);
    tag.bottom = Hex(0x2A6FDB);
    tag.outline = Hex(0x15162A);
    tag.outlineWidth = 6;
    tag.shadowAlpha = 0.35;
    tag.shadowDx = 5;
    tag.shadowDy = 5;
    // The letters, outline and shadow are drawn at their own strength into a group, which is then
    // blended once at 0.72. Fading each part separately would let the overlapping layers show
    // through one another.
    cairo_push_group(cr);
    paint::OutlinedText(cr, "SWISH", 0, 30, tag);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.72);
    cairo_restore(cr);
    // Spray drips and a star.
    for (int i = 0; i < 9; ++i) {
        // Random values that belong together are taken in separate initialisers, which run in
        // order. As two arguments of one call their order would be up to the compiler, and the
        // picture could differ between builds.
        const double x = rnd.Range(360, 640), len = rnd.Range(8, 30);
        FillRect(cr, x, 248, 2.5, len, Hex(0x2A6FDB), 0.55);
    }
    cairo_save(cr);
    cairo_translate(cr, 300, 150);
    cairo_new_path(cr);
    for (int i = 0; i < 10; ++i) {
        // Ten points, 36 degrees apart, alternate between radius 28 for the tips and 12 for the
        // notches. Starting at -90 degrees puts the first tip at the top, since y points down.
        const double r = (i % 2) ? 12 : 28, a = -kPi / 2 + i * kPi / 5;
        cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
    }
    cairo_close_path(cr);
    paint::SetColor(cr, Hex(0xF2C230), 0.7);
    // Keeps the path, so the outline below follows the very same star.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3);
    paint::SetColor(cr, Hex(0x15162A), 0.6);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Darker towards the top, where the panels are.
    cairo_rectangle(cr, 0, 0, kScreenW, 140);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 140);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    Vignette(cr, kFloorY, 0.4);
    // Concrete curb along the foot of the wall.
    cairo_rectangle(cr, 0, kFloorY - 10, kScreenW, 10);
    paint::SetVerticalGradient(cr, kFloorY - 10, Hex(0x8C8A86), kFloorY, Hex(0x5E5C59));
    cairo_fill(cr);
}

void StreetGround(cairo_t* cr, paint::Random& rnd) {
    cairo_rectangle(cr, 0, kFloorY, kScreenW, kScreenH - kFloorY);
    paint::SetVerticalGradient(cr, kFloorY, Hex(0x3C3D42), kScreenH, Hex(0x2A2B2F));
    cairo_fill(cr);
    // Small grey dots, from black to white at low alpha, give the asphalt its grain. Court paint
    // and crack come later and so stay unspeckled.
    for (int i = 0; i < 1400; ++i) {
        const double x = rnd.Range(0, kScreenW), y = rnd.Range(kFloorY, kScreenH);
        const double shade = rnd.Uniform();
        cairo_rectangle(cr, x, y, 1.3, 1.3);
        cairo_set_source_rgba(cr, shade, shade, shade, 0.18);
        cairo_fill(cr);
    }
    // Faded court paint.
    FillRect(cr, 0, 446, kScreenW, 5, Hex(0xE8D44D), 0.75);
    cairo_move_to(cr, 300, 404);
    cairo_line_to(cr, 290, 480);
    cairo_set_line_width(cr, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_stroke(cr);
    // A crack.
    cairo_move_to(cr, 520, 410);
    // A random walk downwards. Each step adds at least 6 to y, so the loop must end, while x moves
    // between 14 left and 18 right. The crack is one open path until the stroke, so nothing else
    // may be filled or stroked in between.
    double x = 520, y = 410;
    while (y < kScreenH) {
        x += rnd.Range(-14, 18);
        y += rnd.Range(6, 14);
        cairo_line_to(cr, x, y);
    }
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_stroke(cr);
    FloorLine(cr, Hex(0x2A2927));
}

// ---- Beach at sunset -----------------------------------------------------------------------

constexpr double kHorizonY = 318;
// Used by both the sky and the sea, so the reflection stays below the disc when the sun is moved.
constexpr double kSunX = 590, kSunR = 44;

void BeachSky(cairo_t* cr, paint::Random& rnd) {
    cairo_rectangle(cr, 0, 0, kScreenW, kHorizonY);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kHorizonY);
    // Over a sky 318 pixels high the two middle colours fall at about y 134 and 248, which
    // squeezes the warm tones into the band above the horizon.
    const Rgb s0 = Hex(0x1E1845), s1 = Hex(0x5B2D6E), s2 = Hex(0xC2506A), s3 = Hex(0xF59B45);
    cairo_pattern_add_color_stop_rgb(sky, 0, s0.r, s0.g, s0.b);
    cairo_pattern_add_color_stop_rgb(sky, 0.42, s1.r, s1.g, s1.b);
    cairo_pattern_add_color_stop_rgb(sky, 0.78, s2.r, s2.g, s2.b);
    cairo_pattern_add_color_stop_rgb(sky, 1, s3.r, s3.g, s3.b);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    // Sun glow and disc, half set.
    cairo_pattern_t* glow = cairo_pattern_create_radial(kSunX, kHorizonY, kSunR, kSunX, kHorizonY, 260);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.8, 0.4, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.6, 0.3, 0);
    cairo_rectangle(cr, 0, 0, kScreenW, kHorizonY);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_save(cr);
    // The disc's centre lies 6 pixels below the horizon, so this clip leaves only its upper 38
    // pixels visible. The restore lifts the clip again for the clouds.
    cairo_rectangle(cr, 0, 0, kScreenW, kHorizonY);
    cairo_clip(cr);
    cairo_arc(cr, kSunX, kHorizonY + 6, kSunR, 0, 2 * kPi);
    paint::SetVerticalGradient(cr, kHorizonY - kSunR, Hex(0xFFF1A8), kHorizonY, Hex(0xFFB347));
    cairo_fill(cr);
    cairo_restore(cr);
    // Long thin clouds lit from below.
    for (int i = 0; i < 7; ++i) {
        const double cx = rnd.Range(150, 760), cy = rnd.Range(120, 270), w = rnd.Range(60, 150);
        // The height is drawn after this test, so a skipped cloud uses three random values and a
        // painted one four. Moving a panel can therefore change every later random shape of this
        // theme.
        if (UnderHud(cx, cy)) continue;
        // A unit circle under a scale gives a flat ellipse. Cairo transforms the points as they
        // are added and does not save the path with the state, so the ellipse survives the restore
        // and is filled afterwards.
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, w, rnd.Range(4, 8));
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        cairo_restore(cr);
        // Maps the cloud's height range of 120 to 270 to a mix of 0 to 1: at 195 the colours are
        // mixed half and half, and lower clouds are more orange.
        const Rgb cloud = Mix(Hex(0x6B3A78), Hex(0xF08A6A), (cy - 120) / 150);
        paint::SetColor(cr, cloud, 0.75);
        cairo_fill(cr);
    }
}

void BeachSea(cairo_t* cr, paint::Random& rnd) {
    cairo_rectangle(cr, 0, kHorizonY, kScreenW, kFloorY - kHorizonY);
    paint::SetVerticalGradient(cr, kHorizonY, Hex(0x6A3C74), kFloorY, Hex(0x2C2757));
    cairo_fill(cr);
    // The sun's path on the water.
    for (double y = kHorizonY + 3; y < kFloorY - 6; y += rnd.Range(3, 6)) {
        // The glitter widens and fades with distance from the horizon: 30 pixels below it the
        // spread is 49 and the alpha about 0.58.
        const double spread = 16 + (y - kHorizonY) * 1.1;
        const double w = rnd.Range(0.3, 1.0) * spread;
        const double x = kSunX + rnd.Range(-spread, spread) * 0.5;
        FillRect(cr, x - w / 2, y, w, 1.6, Hex(0xFFC46B), 0.75 - (y - kHorizonY) / 180);
    }
    for (int i = 0; i < 60; ++i) {
        const double y = rnd.Range(kHorizonY + 8, kFloorY - 8), x = rnd.Range(0, kScreenW);
        FillRect(cr, x, y, rnd.Range(10, 40), 1, Rgb{1, 0.85, 0.9}, 0.18);
    }
    FillRect(cr, 0, kHorizonY, kScreenW, 1.5, Hex(0xFFD58A), 0.6);
}

void Palm(cairo_t* cr, double baseX, double topX, double topY) {
    const Rgb dark = Hex(0x1A0F24);
    // The trunk's outline goes up its left side, across the 6-pixel top and down the right side to
    // a base 14 pixels wide. The base reaches 6 pixels below the floor line, where the sand
    // painted later covers it.
    cairo_move_to(cr, baseX - 7, kFloorY + 6);
    cairo_curve_to(cr, baseX - 2, 300, topX - 20, 200, topX - 3, topY);
    cairo_line_to(cr, topX + 3, topY);
    cairo_curve_to(cr, topX - 12, 200, baseX + 8, 300, baseX + 7, kFloorY + 6);
    cairo_close_path(cr);
    paint::SetColor(cr, dark);
    cairo_fill(cr);
    const double angles[] = {-2.9, -2.4, -1.9, -1.2, -0.6, -0.15, 0.35};
    for (double a : angles) {
        const double len = 70;
        // Adding 30 to y makes the tips droop. At angle -2.9 the tip ends about 68 pixels left of
        // the crown and 13 below it; at -1.2 it still ends 35 above.
        const double ex = topX + len * std::cos(a), ey = topY + len * std::sin(a) + 30;
        const double mx = topX + len * 0.5 * std::cos(a), my = topY + len * 0.5 * std::sin(a) - 8;
        cairo_move_to(cr, topX, topY);
        cairo_curve_to(cr, mx, my - 6, ex, ey - 14, ex, ey);
        cairo_curve_to(cr, ex - 6, ey - 8, mx, my + 10, topX, topY + 4);
        cairo_close_path(cr);
        paint::SetColor(cr, dark);
        cairo_fill(cr);
    }
}

void BeachSand(cairo_t* cr, paint::Random& rnd) {
    cairo_rectangle(cr, 0, kFloorY, kScreenW, kScreenH - kFloorY);
    paint::SetVerticalGradient(cr, kFloorY, Hex(0xD9A071), kScreenH, Hex(0xB9784F));
    cairo_fill(cr);
    for (int i = 0; i < 2200; ++i) {
        const double x = rnd.Range(0, kScreenW), y = rnd.Range(kFloorY, kScreenH);
        const bool light = rnd.Uniform() < 0.5;
        cairo_rectangle(cr, x, y, 1.2, 1.2);
        cairo_set_source_rgba(cr, light ? 1 : 0.35, light ? 0.9 : 0.2, light ? 0.75 : 0.1, 0.25);
        cairo_fill(cr);
    }
    // Wind ripples.
    for (int i = 0; i < 8; ++i) {
        // A ripple is 120 pixels long, so its start stays that far from the right edge.
        const double y = rnd.Range(kFloorY + 14, kScreenH - 6), x = rnd.Range(0, kScreenW - 120);
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x + 40, y - 4, x + 80, y + 4, x + 120, y);
        cairo_set_line_width(cr, 1.4);
        cairo_set_source_rgba(cr, 0.45, 0.25, 0.12, 0.35);
        cairo_stroke(cr);
    }
    // Wet-sand line where the waves reach.
    FloorLine(cr, Hex(0x7A4A3A));
}

void BeachPost(cairo_t* cr) {
    // A weathered wooden post forms the wall the hoop hangs on.
    cairo_rectangle(cr, 0, 0, 5, kFloorY);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 5, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.18, 0.1, 0.08);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.42, 0.27, 0.18);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// ---- Night court ---------------------------------------------------------------------------

void NightSky(cairo_t* cr, paint::Random& rnd) {
    VerticalBand(cr, 0, kFloorY, Hex(0x060A1C), Hex(0x1A2652));
    for (int i = 0; i < 140; ++i) {
        const double x = rnd.Range(0, kScreenW), y = rnd.Range(0, 250), r = rnd.Range(0.4, 1.3);
        const double a = rnd.Range(0.3, 0.9);
        // All four values are drawn before this test, so skipping a star leaves the place and
        // brightness of the others unchanged.
        if (UnderHud(x, y)) continue;
        cairo_arc(cr, x, y, r, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 1, 1, 0.95, a);
        cairo_fill(cr);
    }
    // Crescent moon.
    cairo_push_group(cr);
    // The second circle, 10 pixels to the right and 7 higher, erases part of the first and leaves
    // a crescent open to the upper right. The group confines the erasing to the moon; directly on
    // the surface it would punch a hole in the sky. Closing the group also restores the operator.
    cairo_arc(cr, 408, 96, 20, 0, 2 * kPi);
    paint::SetColor(cr, Hex(0xF4EFD2));
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_arc(cr, 418, 89, 18, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void NightSkyline(cairo_t* cr, paint::Random& rnd) {
    double x = 140;
    while (x < kScreenW) {
        // Each building with its gap advances x by at least 42 pixels, so the loop ends.
        const double w = rnd.Range(40, 90), top = rnd.Range(210, 300);
        FillRect(cr, x, top, w, kFloorY - top, Hex(0x0C1230));
        // Windows sit on a grid of 11 by 12 pixels and about three in ten are lit. A brightness is
        // drawn only for a lit one, so the number of random values used depends on the outcome.
        for (double wy = top + 8; wy < 360; wy += 12)
            for (double wx = x + 6; wx < x + w - 8; wx += 11)
                if (rnd.Uniform() < 0.3) FillRect(cr, wx, wy, 5, 6, Hex(0xF5C86A), rnd.Range(0.45, 0.9));
        x += w + rnd.Range(2, 12);
    }
}

void ChainFence(cairo_t* cr) {
    const double top = 250;
    cairo_save(cr);
    cairo_rectangle(cr, 0, top, kScreenW, kFloorY - top);
    cairo_clip(cr);
    // Each diagonal runs as far sideways as it goes down, which gives 45 degrees. Starting 200
    // pixels outside the screen fills the lower corners too; that margin must not be less than the
    // fence's height.
    for (double x = -200; x < kScreenW + 200; x += 14) {
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x + (kFloorY - top), kFloorY);
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x - (kFloorY - top), kFloorY);
    }
    // The whole mesh is stroked as one path, so wires that cross are blended once. Stroked one by
    // one, they would leave brighter dots at the crossings.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0.7, 0.75, 0.85, 0.22);
    cairo_stroke(cr);
    cairo_restore(cr);
    FillRect(cr, 0, top - 3, kScreenW, 4, Hex(0x5A6275), 0.9);
    for (double x = 180; x < kScreenW; x += 160) FillRect(cr, x - 2, top, 4, kFloorY - top, Hex(0x4A5263));
}

// The cone widens from 32 pixels at the lamp to 300 at the floor line and fades on the way. The
// pole comes after it and the lamp head last, so neither is veiled by the light.
void Floodlight(cairo_t* cr, double x, double headY) {
    // Light cone first, then the pole and the lamp head with its glow.
    cairo_move_to(cr, x - 16, headY + 10);
    cairo_line_to(cr, x + 16, headY + 10);
    cairo_line_to(cr, x + 150, kFloorY);
    cairo_line_to(cr, x - 150, kFloorY);
    cairo_close_path(cr);
    cairo_pattern_t* cone = cairo_pattern_create_linear(0, headY, 0, kFloorY);
    cairo_pattern_add_color_stop_rgba(cone, 0, 1, 0.97, 0.8, 0.16);
    cairo_pattern_add_color_stop_rgba(cone, 1, 1, 0.97, 0.8, 0.02);
    cairo_set_source(cr, cone);
    cairo_fill(cr);
    cairo_pattern_destroy(cone);
    FillRect(cr, x - 2.5, headY, 5, kFloorY - headY, Hex(0x3A4152));
    cairo_pattern_t* glow = cairo_pattern_create_radial(x, headY + 4, 4, x, headY + 4, 46);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 0.9, 0.7);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 0.9, 0);
    cairo_arc(cr, x, headY + 4, 46, 0, 2 * kPi);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    paint::RoundedRect(cr, x - 16, headY - 2, 32, 12, 3);
    paint::SetColor(cr, Hex(0x2A2F3B));
    cairo_fill(cr);
    paint::RoundedRect(cr, x - 13, headY + 5, 26, 5, 2);
    paint::SetColor(cr, Hex(0xFFFBE6));
    cairo_fill(cr);
}

void NightCourt(cairo_t* cr) {
    cairo_rectangle(cr, 0, kFloorY, kScreenW, kScreenH - kFloorY);
    paint::SetVerticalGradient(cr, kFloorY, Hex(0x2F7285), kScreenH, Hex(0x143440));
    cairo_fill(cr);
    // These are the x positions Background passes to Floodlight; change them together, or the
    // pools of light part from their lamps.
    const double lamps[] = {455, 775};
    for (double x : lamps) {
        cairo_save(cr);
        // The gradient is set while the scale is in force, so it is stretched together with the
        // circle into an ellipse of 180 by 40 that fades out exactly at its rim.
        cairo_translate(cr, x, 440);
        cairo_scale(cr, 180, 40);
        cairo_pattern_t* pool = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(pool, 0, 1, 1, 0.85, 0.12);
        cairo_pattern_add_color_stop_rgba(pool, 1, 1, 1, 0.85, 0);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        cairo_set_source(cr, pool);
        cairo_fill(cr);
        cairo_pattern_destroy(pool);
        cairo_restore(cr);
    }
    // The painted lane under the hoop, widening towards the viewer, and the baseline.
    cairo_move_to(cr, 0, 424);
    cairo_line_to(cr, 204, 424);
    cairo_line_to(cr, 236, kScreenH);
    cairo_line_to(cr, 0, kScreenH);
    cairo_close_path(cr);
    paint::SetColor(cr, Hex(0xB5452E), 0.45);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.75);
    cairo_stroke(cr);
    FillRect(cr, 0, 422, kScreenW, 3, Rgb{1, 1, 1}, 0.8);
    FloorLine(cr, Hex(0x0A0E1C));
}

hoop::Colors GlassBoard() {
    return hoop::Colors{Hex(0xE8F1FA), 0.78, Hex(0x20242C), Hex(0xC93A2A), Hex(0x8F96A3), 0.28};
}

}  // namespace

// Passes the finished surface to the caller, who must release it with cairo_surface_destroy.
// Destroying the context drops only the context's own reference.
cairo_surface_t* Background(int theme) {
    cairo_surface_t* s = paint::NewSurface(kScreenW, kScreenH);
    cairo_t* cr = cairo_create(s);
    // The same theme number gives the same picture each time. One generator runs through all
    // painters of a theme, so an added or removed draw, or a changed call order, alters every
    // random detail after it.
    paint::Random rnd(0x5157150 + 7919 * theme);
    hoop::Colors board = GlassBoard();
    switch (theme) {
        case 0:
            GymWall(cr, rnd);
            GymFloor(cr, rnd);
            WallEdge(cr, Hex(0x1B2436));
            board = hoop::Colors{Hex(0xFFFFFF), 0.95, Hex(0xC93A2A), Hex(0xC93A2A), Hex(0x9AA1AD), 0.3};
            break;
        case 1:
            StreetWall(cr, rnd);
            StreetGround(cr, rnd);
            WallEdge(cr, Hex(0x2A1612));
            board = hoop::Colors{Hex(0xF2F2EE), 0.97, Hex(0x1F2126), Hex(0x1F2126), Hex(0x7C8088), 0.35};
            break;
        case 2:
            // Painted from back to front: the sand must follow the palm, whose foot it covers.
            BeachSky(cr, rnd);
            BeachSea(cr, rnd);
            Palm(cr, 702, 742, 150);
            BeachSand(cr, rnd);
            BeachPost(cr);
            board = hoop::Colors{Hex(0xF7EBDD), 0.92, Hex(0x5A3A2A), Hex(0x2F7FB5), Hex(0x6E5A50), 0.0};
            break;
        // Any number other than 0, 1 or 2 gives the night court, though the number still enters
        // the seed, so 3 and 4 differ in their stars and buildings.
        default:
            NightSky(cr, rnd);
            NightSkyline(cr, rnd);
            ChainFence(cr);
            Floodlight(cr, 455, 78);
            Floodlight(cr, 775, 96);
            NightCourt(cr);
            WallEdge(cr, Hex(0x0A0E1C));
            board = hoop::Colors{Hex(0xDDEBFF), 0.8, Hex(0xD8DCE4), Hex(0xFF6A3D), Hex(0x8A93A6), 0.25};
            break;
    }
    // Comes after every theme's scenery, so the wall edge or post does not cover the board.
    hoop::DrawBack(cr, board);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* Basket() {
    cairo_surface_t* s = paint::NewSurface(kBasketW, kBasketH);
    cairo_t* cr = cairo_create(s);
    // Shifts screen coordinates so that the basket's corner falls on the picture's origin: the
    // screen point (kBasketX + 5, kBasketY + 3) lands on (5, 3). Whatever falls outside the small
    // surface is cut off.
    cairo_translate(cr, -kBasketX, -kBasketY);
    hoop::DrawFront(cr);
    cairo_destroy(cr);
    return s;
}

}  // namespace pictures
