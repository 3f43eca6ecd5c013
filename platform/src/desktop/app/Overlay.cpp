// The overlay's drawing with cairo, in 800x480 form coordinates on surfaces of any device scale: the
// frame is copied into a scratch surface of the same size and scale and drawn over there, so the
// program's back buffer is never touched and a dim is never applied twice.

#include "app/Overlay.h"

#include <cmath>

#include "app/VirtualPointer.h"
#include "graphics/OutputScale.h"

namespace Host {
namespace App {
namespace detail {

namespace {

using Graphics::detail::kFormWidth;
const char* const kFontFamily = "DejaVu Sans";

// Lengths in form units. The light ring covers radii 8.5 to 11.5, and its outline widens that to 7
// to 13.
const double kRingRadius = 10.0;
const double kRingWidth = 3.0;
const double kOutlineWidth = 1.5;  // on each side of the light ring
const double kDotRadius = 1.5;

const char* const kPausedTitle = "Paused";
const char* const kPausedHint = "Click or focus the window, or press a gamepad button, to resume";

// Returns a new surface that the caller must destroy. Both surfaces get the same device scale, so
// painting at (0, 0) maps pixel to pixel: a 1600x960 frame at scale 2 is 800x480 units on either
// side. The SOURCE operator copies alpha as it is instead of blending.
cairo_surface_t* CopyOf(cairo_surface_t* frame) {
    cairo_surface_flush(frame);
    cairo_surface_t* copy = cairo_image_surface_create(cairo_image_surface_get_format(frame),
                                                       cairo_image_surface_get_width(frame),
                                                       cairo_image_surface_get_height(frame));
    double sx = 1.0, sy = 1.0;
    cairo_surface_get_device_scale(frame, &sx, &sy);
    cairo_surface_set_device_scale(copy, sx, sy);
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

// Centres the inked box of the text, not its advance, using the font face the caller selected. The
// bearings are subtracted because they lead from the origin to the ink: with width 200 and
// x_bearing 4, x is 296 and the ink starts at 300. With centreY 222, height 40 and y_bearing -40,
// the baseline is 242 and the ink spans 202 to 242.
void CentredText(cairo_t* cr, const char* text, double size, double centreY) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    double x = (kFormWidth - extents.width) / 2.0 - extents.x_bearing;
    double y = centreY - extents.height / 2.0 - extents.y_bearing;
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// Adds a closed path only; the caller fills it. cairo_arc draws the straight sides by joining each
// arc to the end of the one before, and the new sub-path keeps a line from an earlier point out. r
// must be at most half of w and of h.
void RoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2.0, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, M_PI / 2.0);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2.0, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3.0 * M_PI / 2.0);
    cairo_close_path(cr);
}

}  // namespace

Overlay::~Overlay() {
    if (snapshot_) cairo_surface_destroy(snapshot_);
    if (scratch_) cairo_surface_destroy(scratch_);
}

// A call that repeats the current state ignores frame, so the picture kept at the first pause
// survives. A null or failed frame leaves no snapshot, and Compose then dims plain black.
bool Overlay::SetPaused(bool paused, cairo_surface_t* frame) {
    if (paused == paused_) return false;
    paused_ = paused;
    if (snapshot_) cairo_surface_destroy(snapshot_);
    snapshot_ = nullptr;
    if (paused && frame && cairo_surface_status(frame) == CAIRO_STATUS_SUCCESS) snapshot_ = CopyOf(frame);
    return true;
}

// Keeps the surface from call to call while pixel size and format match. A change destroys it, and
// with it the picture Compose returned before. Old contents remain on reuse, so the caller must
// paint over all of it.
cairo_surface_t* Overlay::ScratchLike(cairo_surface_t* frame) {
    int width = cairo_image_surface_get_width(frame);
    int height = cairo_image_surface_get_height(frame);
    cairo_format_t format = cairo_image_surface_get_format(frame);
    if (!scratch_ || cairo_image_surface_get_width(scratch_) != width ||
        cairo_image_surface_get_height(scratch_) != height || cairo_image_surface_get_format(scratch_) != format) {
        if (scratch_) cairo_surface_destroy(scratch_);
        scratch_ = cairo_image_surface_create(format, width, height);
    }
    double sx = 1.0, sy = 1.0;
    cairo_surface_get_device_scale(frame, &sx, &sy);
    // Set on every call, since a frame of the same pixel size may come with another device scale.
    cairo_surface_set_device_scale(scratch_, sx, sy);
    return scratch_;
}

cairo_surface_t* Overlay::Compose(cairo_surface_t* frame) {
    if (!frame || cairo_surface_status(frame) != CAIRO_STATUS_SUCCESS) return frame;
    // The pause screen takes precedence: no ring is drawn while paused.
    bool ring = !paused_ && pointer_ && pointer_->IsInUse();
    if (!paused_ && !ring) return frame;

    cairo_surface_flush(frame);
    cairo_surface_t* target = ScratchLike(frame);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (paused_) {
        if (snapshot_) {
            // The snapshot may have another device scale than the frame (the window was resized):
            // both are 800x480 in form coordinates, so cairo scales one onto the other.
            cairo_set_source_surface(cr, snapshot_, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        } else {
            cairo_set_source_rgb(cr, 0, 0, 0);
        }
        // Painted with SOURCE, this replaces all that the last call left in the scratch surface.
        // OVER is set afterwards so that the translucent dim blends instead of replacing the
        // picture.
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        DrawPauseScreen(cr);
    } else {
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        DrawRing(cr, pointer_->X(), pointer_->Y());
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
    return target;
}

void Overlay::DrawRing(cairo_t* cr, int x, int y) {
    double cx = x + 0.5, cy = y + 0.5;  // the middle of the pixel the touch lands on
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, kRingRadius, 0.0, 2.0 * M_PI);
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.1, 0.85);
    cairo_set_line_width(cr, kRingWidth + 2.0 * kOutlineWidth);
    // The path is kept for the second stroke. The dark one is 6 units wide and the light one 3,
    // which leaves 1.5 of dark on each side.
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_set_line_width(cr, kRingWidth);
    cairo_stroke(cr);

    cairo_arc(cr, cx, cy, kDotRadius + kOutlineWidth, 0.0, 2.0 * M_PI);
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.1, 0.85);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, kDotRadius, 0.0, 2.0 * M_PI);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Overlay::DrawPauseScreen(cairo_t* cr) {
    cairo_save(cr);
    // Black at 0.55 leaves 45 percent of the brightness, so 200 becomes 90. A second call on the
    // same surface would bring it to about 40, which is why Compose repaints the background first.
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.55);
    cairo_paint(cr);

    // A darker panel behind the words keeps them readable on the brightest background.
    RoundedRectangle(cr, 70.0, 170.0, 660.0, 140.0, 18.0);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.05, 0.6);
    cairo_fill(cr);

    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    CentredText(cr, kPausedTitle, 56.0, 222.0);
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.85, 0.87, 0.9);
    CentredText(cr, kPausedHint, 18.0, 278.0);
    cairo_restore(cr);
}

}  // namespace detail
}  // namespace App
}  // namespace Host
