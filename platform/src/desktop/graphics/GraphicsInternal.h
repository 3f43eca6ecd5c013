// The graphics backend's inside: a Bitmap is a cairo image surface plus what the canvas remembers about
// it (opacity, a 32-bit copy of 16-bit pictures, scaled copies). Other backends (the UI loop's back
// buffer, picture decoding) reach the surfaces through the functions below. Depends on cairo.
// A surface may hold more device pixels than its logical size (cairo's device scale): the back buffer
// at the output scale, pictures decoded at density 2 or 3. Sizes the program sees are logical.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Host/Graphics.h"
#include "graphics/CanvasBackend.h"
#include "graphics/FrameRecord.h"

namespace Host {
namespace Graphics {
namespace detail {

/// A copy of a picture at a given size in device pixels, kept so that drawing it there again costs one
/// copy (a scaled draw, or a natural-size draw at an output scale the picture's density does not match).
struct ScaledCopy {
    int width = 0;  // device pixels
    int height = 0;
    cairo_surface_t* surface = nullptr;  // ARGB32, owned
    bool opaque = false;
};

/// A Bitmap's backend state. Owns one reference to the surface and every derived copy.
struct BitmapData {
    explicit BitmapData(cairo_surface_t* adopted);
    ~BitmapData();
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    /// Forgets everything derived from the pixels and takes a new stamp; call before they change (a
    /// recorded frame that draws them is drawn first).
    void Invalidate();
    /// True when every pixel is opaque; worked out on first use and remembered until Invalidate.
    bool IsOpaque();
    /// Takes over replacement (same logical size, other pixels: another density or output scale).
    void ReplaceSurface(cairo_surface_t* replacement);

    cairo_surface_t* surface = nullptr;
    int width = 0;  // logical size, what Bitmap::GetWidth/GetHeight report
    int height = 0;
    // Pictures decoded from a file: how to decode another density (null for other bitmaps).
    // wantedDensity is the density last asked for, so that a missing file is looked for once per
    // change of output scale, not on every draw.
    int wantedDensity = 1;
    std::function<cairo_surface_t*(int density)> decodeDensity;
    // A canvas drawing into this bitmap with lines not yet stroked (they are stroked together).
    CanvasData* linesPending = nullptr;
    /// Strokes any lines a canvas has pending on these pixels, and draws a recorded frame now; call
    /// before reading or replacing them.
    void FinishDrawing();
    // Changes whenever the pixels do (frame records tell pictures apart by it).
    uint64_t stamp = NewPictureStamp();
    // -1: not yet known; 0: has some alpha < 255; 1: fully opaque.
    int opacity = -1;
    // For RGB565 pictures: the same pixels as opaque ARGB32, made on first natural-size draw.
    cairo_surface_t* wideCopy = nullptr;
    // Most recently used first; at most kMaxScaledCopies.
    std::vector<ScaledCopy> scaledCopies;
    static constexpr size_t kMaxScaledCopies = 4;
};

/// Strokes the lines a canvas has collected and not yet drawn (see Canvas::DrawLine).
void StrokePendingLines(CanvasData& canvas);

/// The BitmapData whose surface this is, or null (not a Bitmap's surface, or that Bitmap is gone).
BitmapData* OwnerOf(cairo_surface_t* surface);

/// The cairo surface of a bitmap; null while it is empty. The bitmap keeps its reference.
cairo_surface_t* SurfaceOf(const Bitmap& bitmap);

/// Makes bitmap hold surface, taking over the caller's reference (ARGB32 or RGB16_565 image surfaces
/// only; E_INVALID_ARG otherwise, and the reference is then released). Replaces earlier contents. The
/// logical size is the surface's size over its device scale.
result AdoptSurface(Bitmap& bitmap, cairo_surface_t* surface);

/// Device pixels per logical pixel of a surface (cairo's device scale; 1 when none is set).
double ScaleOf(cairo_surface_t* surface);

/// A new ARGB32 surface for a logical width x height at scale: round(width * scale) x
/// round(height * scale) device pixels with the device scale set; null when out of memory.
cairo_surface_t* NewScaledSurface(int width, int height, double scale);

/// Moves the back buffer's pixels, picture and all, into memory the caller provides (its device size at
/// its scale, 32 bits a pixel, stride bytes a row: the window's framebuffer, so that the frame is drawn
/// where it is shown), or back into memory of its own when data is null. The caller keeps data alive
/// until it moves them out again. A canvas made on the back buffer before a move keeps drawing into the
/// old pixels: make canvases per frame (as the form does) and move between frames. E_OUT_OF_MEMORY
/// leaves it as it was.
result MoveBackBuffer(Bitmap& screen, unsigned char* data, int stride);

/// Makes the form's back buffer draw at scale: new pixels for its logical size at that scale, the old
/// picture scaled into them (so that showing it before the next frame looks right). No change when it
/// is already at scale; E_OUT_OF_MEMORY leaves it as it was.
result FitBackBuffer(Bitmap& screen, double scale);

/// Tells the bitmap its pixels were written from outside a Canvas (e.g. through SurfaceOf), so that
/// remembered opacity and scaled copies are made again. Canvases drawing into it do this themselves.
void MarkBitmapChanged(Bitmap& bitmap);

/// The surface a canvas draws into (its own off-screen one or its target bitmap's); null when the
/// canvas is not constructed.
cairo_surface_t* SurfaceOf(const Canvas& canvas);

/// True when every pixel of an image surface is opaque (always for formats without alpha).
bool IsFullyOpaque(cairo_surface_t* surface);

/// Straight 0xAARRGGBB of pixel (x, y) of an image surface; 0 outside it. Flushes the surface first.
uint32_t ReadPixel(cairo_surface_t* surface, int x, int y);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
