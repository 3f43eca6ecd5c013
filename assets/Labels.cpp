// The pictures with words: bonus badges, pop-ups, the results title and labels, and the two
// buttons. All text is bold with a dark outline and a soft shadow, fitted to its picture.
#include <cmath>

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

// The baseline that centres capital letters of this size vertically on cy.
double CapsBaseline(double cy, double size) { return cy + size * 0.36; }

paint::TextStyle WhiteText(double size, double outline) {
    paint::TextStyle t;
    t.size = size;
    t.top = Hex(0xFFFFFF);
    t.bottom = Hex(0xE6ECF5);
    t.outline = Hex(0x151922);
    t.outlineWidth = outline;
    return t;
}

// A rounded plate with a glossy top half and a dark rim.
void Plate(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb top, Rgb bottom) {
    paint::RoundedRect(cr, x + 1, y + 2.5, w - 2, h - 2.5, radius);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    paint::RoundedRect(cr, x + 1, y + 1, w - 2, h - 3, radius);
    paint::SetVerticalGradient(cr, y, top, y + h, bottom);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    paint::SetColor(cr, Mix(bottom, Rgb{0, 0, 0}, 0.55));
    cairo_stroke(cr);
    paint::RoundedRect(cr, x + 4, y + 3.5, w - 8, (h - 3) * 0.45, radius * 0.7);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_fill(cr);
}

void Starburst(cairo_t* cr, double cx, double cy, double rx, double ry, int points) {
    cairo_new_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        const double a = i * kPi / points;
        const double k = (i % 2) ? 0.78 : 1.0;
        cairo_line_to(cr, cx + rx * k * std::cos(a), cy + ry * k * std::sin(a));
    }
    cairo_close_path(cr);
}

}  // namespace

cairo_surface_t* Badge(const char* text, unsigned topRgb, unsigned bottomRgb) {
    cairo_surface_t* s = paint::NewSurface(kBadgeW, kBadgeH);
    cairo_t* cr = cairo_create(s);
    Plate(cr, 0, 0, kBadgeW, kBadgeH, 11, Hex(topRgb), Hex(bottomRgb));
    paint::TextStyle t = WhiteText(paint::FitSize(cr, text, kBadgeW - 14, 26), 2.2);
    paint::OutlinedText(cr, text, kBadgeW / 2.0, CapsBaseline(kBadgeH / 2.0 - 1, t.size), t);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* Popup(const char* text, unsigned topRgb, unsigned bottomRgb, unsigned glowRgb) {
    cairo_surface_t* s = paint::NewSurface(kPopupW, kPopupH);
    cairo_t* cr = cairo_create(s);
    const double cx = kPopupW / 2.0, cy = kPopupH / 2.0;
    Starburst(cr, cx, cy, cx - 1, cy - 1, 16);
    paint::SetColor(cr, Hex(glowRgb), 0.9);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 0.1, 0.05, 0.1, 0.7);
    cairo_stroke(cr);
    Starburst(cr, cx, cy, cx - 12, cy - 9, 16);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_fill(cr);
    paint::TextStyle t;
    t.size = paint::FitSize(cr, text, kPopupW - 40, 38);
    t.top = Hex(topRgb);
    t.bottom = Hex(bottomRgb);
    t.outline = Hex(0x1A1020);
    t.outlineWidth = 3;
    t.shadowAlpha = 0.5;
    paint::OutlinedText(cr, text, cx, CapsBaseline(cy, t.size), t);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* TimeUp() {
    cairo_surface_t* s = paint::NewSurface(kTimeUpW, kTimeUpH);
    cairo_t* cr = cairo_create(s);
    Plate(cr, 4, 6, kTimeUpW - 8, kTimeUpH - 12, 22, Hex(0x2B3350), Hex(0x121628));
    const char* text = "TIME UP!";
    paint::TextStyle t;
    t.size = paint::FitSize(cr, text, kTimeUpW - 60, 64);
    t.top = Hex(0xFFE45C);
    t.bottom = Hex(0xFF6A1F);
    t.outline = Hex(0x2A0A02);
    t.outlineWidth = 4;
    t.shadowDx = 3;
    t.shadowDy = 4;
    t.shadowAlpha = 0.6;
    paint::OutlinedText(cr, text, kTimeUpW / 2.0, CapsBaseline(kTimeUpH / 2.0, t.size), t);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* ResultLabel(const char* text, int width) {
    cairo_surface_t* s = paint::NewSurface(width, kLabelH);
    cairo_t* cr = cairo_create(s);
    // A dark ribbon fading in from the left, so the label reads over any background; the word ends
    // just before the number that the game draws 10 pixels to the right of the picture.
    paint::RoundedRect(cr, 0, 14, width, 38, 8);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, width, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.05, 0.07, 0.12, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 0.35, 0.05, 0.07, 0.12, 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.05, 0.07, 0.12, 0.75);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    paint::TextStyle t = WhiteText(26, 3);
    t.top = Hex(0xFFE9A8);
    t.bottom = Hex(0xFFB43A);
    // Baseline with the game's 32-pixel digits, whose top is 16 pixels below the label's top.
    paint::OutlinedTextRight(cr, text, width - 8, 45, t);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* Button(const char* text, int width, int height, int topMargin, unsigned topRgb, unsigned bottomRgb) {
    cairo_surface_t* s = paint::NewSurface(width, height);
    cairo_t* cr = cairo_create(s);
    const double h = height - topMargin;
    Plate(cr, 0, topMargin, width, h, h * 0.4, Hex(topRgb), Hex(bottomRgb));
    paint::TextStyle t = WhiteText(paint::FitSize(cr, text, width - 36, h * 0.5), 2.5);
    paint::OutlinedText(cr, text, width / 2.0, CapsBaseline(topMargin + h / 2.0 - 1, t.size), t);
    cairo_destroy(cr);
    return s;
}

}  // namespace pictures
