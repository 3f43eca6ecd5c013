// The hoop in two halves. The net is a diamond mesh hung between four rings that narrow from the
// rim down; every mesh segment whose middle lies on the near side of the rings goes to the front
// half, the rest to the back half.
#include "Hoop.h"

#include <cmath>

#include "Layout.h"

namespace hoop {
namespace {

using namespace layout;
using paint::Rgb;

constexpr double kPi = 3.14159265358979323846;
constexpr int kStrands = 10;
constexpr int kRings = 4;

struct Ring {
    double cy, rx, ry;
};

Ring NetRing(int k) {
    const double t = double(k) / (kRings - 1);
    return Ring{kRimY + (kNetBottomY - kRimY) * t, kRimHalfWidth - 1.5 + (kNetBottomHalfWidth - kRimHalfWidth + 1.5) * t,
                kRimHalfDepth * (1.0 - 0.45 * t)};
}

void RingPoint(const Ring& ring, double angle, double& x, double& y) {
    x = kRimCentreX + ring.rx * std::cos(angle);
    y = ring.cy + ring.ry * std::sin(angle);
}

// Mesh segments between ring k and k + 1, on the near side (front) or the far side.
void NetSegments(cairo_t* cr, bool front) {
    const double step = 2 * kPi / kStrands;
    for (int k = 0; k + 1 < kRings; ++k) {
        const Ring a = NetRing(k), b = NetRing(k + 1);
        for (int i = 0; i < kStrands; ++i) {
            const double base = i * step + (k % 2) * step / 2;
            for (int dir = -1; dir <= 1; dir += 2) {
                const double a0 = base, a1 = base + dir * step / 2;
                const bool near = std::sin((a0 + a1) / 2) > 0;
                if (near != front) continue;
                double x0, y0, x1, y1;
                RingPoint(a, a0, x0, y0);
                RingPoint(b, a1, x1, y1);
                cairo_move_to(cr, x0, y0);
                cairo_line_to(cr, x1, y1);
            }
        }
    }
}

void StrokeNet(cairo_t* cr, bool front) {
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    NetSegments(cr, front);
    // A dark edge under each cord keeps the net visible on light walls.
    cairo_set_line_width(cr, 2.1);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.15, front ? 0.35 : 0.25);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 1.15);
    if (front)
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    else
        cairo_set_source_rgba(cr, 0.85, 0.86, 0.9, 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void RimArc(cairo_t* cr, double from, double to) {
    cairo_save(cr);
    cairo_translate(cr, kRimCentreX, kRimY);
    cairo_scale(cr, kRimHalfWidth, kRimHalfDepth);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
}

void StrokeRim(cairo_t* cr, double from, double to, bool front) {
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    const Rgb rim = RimColor();
    RimArc(cr, from, to);
    cairo_set_line_width(cr, kRimStroke + 1.4);
    cairo_set_source_rgba(cr, 0.25, 0.07, 0.02, 0.9);
    cairo_stroke(cr);
    RimArc(cr, from, to);
    cairo_set_line_width(cr, kRimStroke);
    paint::SetColor(cr, front ? rim : paint::Mix(rim, Rgb{0.3, 0.05, 0}, 0.18));
    cairo_stroke(cr);
    if (front) {
        // A highlight along the near side of the lip.
        cairo_save(cr);
        cairo_translate(cr, kRimCentreX, kRimY - 0.8);
        cairo_scale(cr, kRimHalfWidth - 3, kRimHalfDepth - 0.5);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 1, 0.45, kPi - 0.45);
        cairo_restore(cr);
        cairo_set_line_width(cr, 1.0);
        cairo_set_source_rgba(cr, 1, 0.85, 0.6, 0.85);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void BoardPath(cairo_t* cr, double dx, double dy) {
    cairo_move_to(cr, kBoardTopBackX + dx, kBoardTopBackY + dy);
    cairo_line_to(cr, kBoardTopFrontX + dx, kBoardTopFrontY + dy);
    cairo_line_to(cr, kBoardBottomFrontX + dx, kBoardBottomFrontY + dy);
    cairo_line_to(cr, kBoardBottomBackX + dx, kBoardBottomBackY + dy);
    cairo_close_path(cr);
}

// A point on the board face: u runs from the back edge (0) to the front edge (1), v from top to bottom.
void BoardPoint(double u, double v, double& x, double& y) {
    const double topX = kBoardTopBackX + (kBoardTopFrontX - kBoardTopBackX) * u;
    const double topY = kBoardTopBackY + (kBoardTopFrontY - kBoardTopBackY) * u;
    const double botX = kBoardBottomBackX + (kBoardBottomFrontX - kBoardBottomBackX) * u;
    const double botY = kBoardBottomBackY + (kBoardBottomFrontY - kBoardBottomBackY) * u;
    x = topX + (botX - topX) * v;
    y = topY + (botY - topY) * v;
}

void BracketPath(cairo_t* cr, double dx, double dy) {
    // Arm straight out from the wall, and a brace from low on the wall up to the board's back.
    cairo_move_to(cr, 0 + dx, 128 + dy);
    cairo_line_to(cr, kBoardTopBackX + 2 + dx, 126 + dy);
    cairo_move_to(cr, 0 + dx, 178 + dy);
    cairo_line_to(cr, kBoardTopBackX + 2 + dx, 146 + dy);
}

void DrawShadow(cairo_t* cr, double alpha) {
    if (alpha <= 0) return;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    BoardPath(cr, 7, 9);
    cairo_fill(cr);
    cairo_set_line_width(cr, 6);
    cairo_new_path(cr);
    BracketPath(cr, 7, 9);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void DrawBracket(cairo_t* cr, const Colors& c) {
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_new_path(cr);
    BracketPath(cr, 0, 0);
    cairo_set_line_width(cr, 7);
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.07, 0.9);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 5);
    paint::SetColor(cr, c.steel);
    cairo_stroke(cr);
    cairo_new_path(cr);
    BracketPath(cr, 0, -1.2);
    cairo_set_line_width(cr, 1.2);
    paint::SetColor(cr, paint::Mix(c.steel, Rgb{1, 1, 1}, 0.5));
    cairo_stroke(cr);
    // Wall plate.
    paint::RoundedRect(cr, -3, 118, 9, 70, 2);
    paint::SetColor(cr, paint::Mix(c.steel, Rgb{0, 0, 0}, 0.35));
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawBoard(cairo_t* cr, const Colors& c) {
    cairo_save(cr);
    cairo_new_path(cr);
    BoardPath(cr, 0, 0);
    paint::SetColor(cr, c.boardFace, c.boardAlpha);
    cairo_fill_preserve(cr);
    // A sheen across the face, brighter towards the front edge.
    cairo_pattern_t* sheen = cairo_pattern_create_linear(kBoardTopBackX, 0, kBoardTopFrontX, 0);
    cairo_pattern_add_color_stop_rgba(sheen, 0, 0, 0, 0, 0.12);
    cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0.18);
    cairo_set_source(cr, sheen);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(sheen);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 3.5);
    paint::SetColor(cr, c.boardFrame);
    cairo_stroke(cr);

    // The shooter's square, in the board's perspective, just above the rim.
    const double u0 = 0.22, u1 = 0.86, v0 = 0.52, v1 = 0.86;
    double x, y;
    cairo_new_path(cr);
    BoardPoint(u0, v1, x, y);
    cairo_move_to(cr, x, y);
    BoardPoint(u0, v0, x, y);
    cairo_line_to(cr, x, y);
    BoardPoint(u1, v0, x, y);
    cairo_line_to(cr, x, y);
    BoardPoint(u1, v1, x, y);
    cairo_line_to(cr, x, y);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    paint::SetColor(cr, c.square);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void DrawRimPlate(cairo_t* cr, const Colors& c) {
    paint::RoundedRect(cr, kRimBackX - 3, kRimY - 4, 6, 10, 1.5);
    paint::SetColor(cr, paint::Mix(c.steel, Rgb{0, 0, 0}, 0.3));
    cairo_fill(cr);
}

}  // namespace

Rgb RimColor() { return paint::Hex(0xE8561E); }

void DrawBack(cairo_t* cr, const Colors& colors) {
    DrawShadow(cr, colors.shadowAlpha);
    DrawBracket(cr, colors);
    DrawBoard(cr, colors);
    StrokeNet(cr, false);
    // The far half of the rim, run a little past both ends so it meets the near half without a gap.
    StrokeRim(cr, kPi - 0.12, 2 * kPi + 0.12, false);
    DrawRimPlate(cr, colors);
}

void DrawFront(cairo_t* cr) {
    StrokeNet(cr, true);
    StrokeRim(cr, 0, kPi, true);
}

}  // namespace hoop
