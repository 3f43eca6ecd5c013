// Drawing helpers shared by the picture generators and the contact sheet.
#include "Paint.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace paint {

// Each channel is one byte scaled to 0..1, and bits above the lowest 24 are ignored. 0xFFA055
// gives r = 255/255 = 1, g = 160/255 = 0.63 and b = 85/255 = 0.33.
Rgb Hex(uint32_t rgb) {
    return Rgb{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// Linear in each channel: t = 0 gives a and t = 1 gives b. t is not clamped, so values outside
// 0..1 run past the two colours.
Rgb Mix(Rgb a, Rgb b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void SetColor(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Only adds the outline to the current path; the caller fills or strokes it. The new sub-path
// stops cairo from joining the first arc to an earlier point, and each later cairo_arc draws the
// straight side that leads to it. The radius should be at most half the shorter side, or the
// corners overlap.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    const double kQuarter = 1.5707963267948966;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -kQuarter, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kQuarter);
    cairo_arc(cr, x + radius, y + h - radius, radius, kQuarter, 2 * kQuarter);
    cairo_arc(cr, x + radius, y + radius, radius, 2 * kQuarter, 3 * kQuarter);
    cairo_close_path(cr);
}

void SetVerticalGradient(cairo_t* cr, double y0, Rgb top, double y1, Rgb bottom, double alpha) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this drops only the one taken at
    // creation.
    cairo_pattern_destroy(p);
}

void SelectBoldFont(cairo_t* cr, double size) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
}

// Leaves the bold font selected at this size on the context, as there is no save and restore here.
double InkWidth(cairo_t* cr, const char* text, double size) {
    SelectBoldFont(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    return e.width;
}

double FitSize(cairo_t* cr, const char* text, double maxWidth, double maxSize) {
    // Steps down by half a unit until the ink fits. The search ends at about 6 even when the text
    // is still too wide, and a maxSize of 6 or less comes back unmeasured.
    double size = maxSize;
    while (size > 6 && InkWidth(cr, text, size) > maxWidth) size -= 0.5;
    return size;
}

// Here x is the pen origin, not the edge of the ink; the two public functions convert from ink
// positions first.
static void TextAt(cairo_t* cr, const char* text, double x, double baseline, const TextStyle& style) {
    cairo_save(cr);
    SelectBoldFont(cr, style.size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);

    // Shadow first, then the outline, then the gradient fill on top.
    if (style.shadowAlpha > 0) {
        cairo_new_path(cr);
        cairo_move_to(cr, x + style.shadowDx, baseline + style.shadowDy);
        cairo_text_path(cr, text);
        // A stroke is centred on the glyph's edge, so half its width falls inside the letter.
        // Doubling the width leaves outlineWidth visible outside once the fill covers the inner
        // half.
        cairo_set_line_width(cr, style.outlineWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgba(cr, 0, 0, 0, style.shadowAlpha);
        cairo_stroke_preserve(cr);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    cairo_move_to(cr, x, baseline);
    cairo_text_path(cr, text);
    if (style.outlineWidth > 0) {
        cairo_set_line_width(cr, style.outlineWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        SetColor(cr, style.outline);
        cairo_stroke_preserve(cr);
    }
    // The gradient spans three quarters of the font's ascent above the baseline, so it depends on
    // the size and not on the letters used. Parts above it take the top colour and descenders the
    // bottom one.
    SetVerticalGradient(cr, baseline - fe.ascent * 0.75, style.top, baseline, style.bottom);
    cairo_fill(cr);
    cairo_restore(cr);
}

void OutlinedText(cairo_t* cr, const char* text, double cx, double baseline, const TextStyle& style) {
    SelectBoldFont(cr, style.size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    // x_bearing is the gap from the pen origin to the first ink. With cx = 200, width 100 and
    // bearing 2 the pen starts at 148, so the ink runs from 150 to 250.
    TextAt(cr, text, cx - e.width / 2 - e.x_bearing, baseline, style);
}

void OutlinedTextRight(cairo_t* cr, const char* text, double right, double baseline, const TextStyle& style) {
    SelectBoldFont(cr, style.size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    TextAt(cr, text, right - e.width - e.x_bearing, baseline, style);
}

namespace {
int currentDensity = 1;
}  // namespace

// Zero and negative densities fall back to 1. Surfaces that already exist keep the scale they were
// made with.
void SetDensity(int density) { currentDensity = density > 0 ? density : 1; }

int GetDensity() { return currentDensity; }

cairo_surface_t* NewSurface(int width, int height) {
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * currentDensity, height * currentDensity);
    // Lets the painters use the same coordinates at every density: a 32x32 picture at density 3
    // has 96x96 device pixels, but its right edge is still at x = 32.
    cairo_surface_set_device_scale(s, currentDensity, currentDensity);
    return s;
}

void SavePng(cairo_surface_t* surface, const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

cairo_surface_t* LoadPng(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the status of the returned surface, not through a null
    // pointer.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return s;
}

void MakeDirs(const std::string& dir) {
    // Creates each prefix in turn, parents first: "a/b/c" makes "a", "a/b" and "a/b/c". Starting
    // at 1 keeps the leading slash of an absolute path from yielding an empty name, and folders
    // that already exist are accepted through EEXIST.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            const std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                std::fprintf(stderr, "cannot create %s\n", part.c_str());
                std::exit(1);
            }
        }
    }
}

}  // namespace paint
