// What the desktop platform draws over the program's frame before it is shown: the virtual pointer's
// ring while that pointer is in use, and the pause screen (the last frame dimmed, "Paused" and how to
// resume) while the application is in the background. Depends on cairo and app/VirtualPointer.h.
#pragma once

#include <cairo.h>

namespace Host {
namespace App {
namespace detail {

class VirtualPointer;

class Overlay {
public:
    Overlay() = default;
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    /// The pointer whose ring is drawn while it is in use; null for none.
    void Follow(const VirtualPointer* pointer) { pointer_ = pointer; }

    /// Enters or leaves the pause screen. Entering keeps a copy of frame (null: a black one) to dim, so
    /// the pause screen can be drawn again at any size without the program drawing. True when the
    /// state changed.
    bool SetPaused(bool paused, cairo_surface_t* frame);
    bool IsPaused() const { return paused_; }

    /// The picture to show for frame: frame itself when nothing is drawn over it, else a copy of it (same
    /// size and device scale) with the ring or the pause screen over it, owned by the overlay and valid
    /// until the next call. frame itself is never written to.
    cairo_surface_t* Compose(cairo_surface_t* frame);

    /// Draws the ring centred on form pixel (x, y): a light ring with a dark outline, and a centre dot.
    static void DrawRing(cairo_t* cr, int x, int y);
    /// Dims whatever cr has drawn and writes "Paused" with how to resume, in 800x480 form coordinates.
    static void DrawPauseScreen(cairo_t* cr);

private:
    cairo_surface_t* ScratchLike(cairo_surface_t* frame);

    const VirtualPointer* pointer_ = nullptr;
    bool paused_ = false;
    cairo_surface_t* snapshot_ = nullptr;  // the frame at the moment of pausing
    cairo_surface_t* scratch_ = nullptr;   // what Compose returns when it draws
};

}  // namespace detail
}  // namespace App
}  // namespace Host
