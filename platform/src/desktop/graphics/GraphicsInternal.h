// The desktop graphics backend's inside: a surface (graphics/RasterBackend.h) is a cairo image surface
// plus what drawing remembers about it (opacity, a 32-bit copy of 16-bit pictures, scaled copies).
// Other desktop units (the window loop's back buffer, picture decoding) reach the cairo surfaces
// through the functions below. Depends on cairo and the core's graphics front end.
// A surface may hold more device pixels than its logical size (cairo's device scale): the back buffer
// at the output scale, pictures decoded at density 2 or 3. Sizes the program sees are logical.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Host/Graphics.h"
#include "graphics/FrontEnd.h"
#include "graphics/RasterBackend.h"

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

/// A surface on cairo. Owns one reference to the cairo surface, the contexts that draw into it and every
/// copy derived from its pixels.
class CairoRaster final : public RasterSurface {
public:
    /// Takes over an ARGB32 or RGB16_565 image surface; the logical size is its size over its device scale.
    explicit CairoRaster(cairo_surface_t* adopted);
    ~CairoRaster() override;

    void Fill(const Color& color) override;
    result DrawPicture(RasterSurface& picture, const Point& at) override;
    result DrawPictureScaled(RasterSurface& picture, const Rectangle& rect) override;
    void StrokeLines(const std::vector<Line>& lines, int width, const Color& color) override;
    result DrawText(const Point& at, const std::string& utf8, int fontStyle, int fontSize,
                    const Color& color) override;
    bool MeasureText(const std::string& utf8, int fontStyle, int fontSize, const Color& color,
                     Rectangle& reach) override;
    void SetClip(const std::vector<Rectangle>& deviceRects) override;
    void ResetClip() override;
    uint32_t ReadPixel(int x, int y) override;
    result SavePng(const std::string& filePath) override;
    result FitScale(double scale) override;

    cairo_surface_t* Surface() const { return surface_; }
    /// Device pixels per logical pixel.
    double Scale() const { return scale_; }
    /// Takes over replacement (same logical size, other pixels: another density or output scale).
    void Replace(cairo_surface_t* replacement);
    /// Forgets everything derived from the pixels; call after they change.
    void Invalidate();
    /// True when every pixel is opaque; worked out on first use and remembered until Invalidate.
    bool IsOpaque();

    // Pictures decoded from a file: how to decode another density (null for other surfaces).
    // wantedDensity is the density last asked for, so that a missing file is looked for once per
    // change of output scale, not on every draw.
    int wantedDensity = 1;
    std::function<cairo_surface_t*(int density)> decodeDensity;

private:
    cairo_t* LogicalContext();
    cairo_t* PixelContext();
    void DropContexts();
    template <typename Draw>
    void EachClip(cairo_t* cr, double unitsPerPixel, const Draw& draw);
    // Drawing (graphics/CairoRaster.cpp).
    void FitDensity(double scale);
    cairo_surface_t* WideCopy();
    const ScaledCopy* ScaledCopyAt(int width, int height, double scale);
    cairo_surface_t* DrawableAt(double scale, cairo_format_t targetFormat, bool& opaque);
    void Place(cairo_surface_t* src, bool opaque, int x, int y);
    bool FillOpaqueNow(const Color& color);
    void CopyRows(cairo_surface_t* src, int x, int y);
    void CompositeOver(cairo_surface_t* src, int x, int y);
    void CompositeOverNow(cairo_t* cr, cairo_surface_t* src, int x, int y, int left, int top, int right, int bottom);
    void StrokeClipped(cairo_t* cr, const std::vector<Line>& lines, int width, const Color& color);

    cairo_surface_t* surface_;
    double scale_;
    // Drawing in logical units, made on first use.
    cairo_t* cr_ = nullptr;
    // The same pixels with no device scale, for placing ready pictures pixel for pixel (the context
    // above when the scale is 1).
    cairo_surface_t* pixels_ = nullptr;
    cairo_t* pixelCr_ = nullptr;
    bool clipped_ = false;
    std::vector<Rectangle> clip_;  // device pixels, while clipped_; those of no size left out
    // -1: not yet known; 0: has some alpha < 255; 1: fully opaque.
    int opacity_ = -1;
    // For RGB565 pictures: the same pixels as opaque ARGB32, made on first natural-size draw.
    cairo_surface_t* wideCopy_ = nullptr;
    // Most recently used first; at most kMaxScaledCopies.
    std::vector<ScaledCopy> scaledCopies_;
    static constexpr size_t kMaxScaledCopies = 4;
};

/// The cairo surface of a bitmap with everything drawn so far on it; null while it is empty. The
/// bitmap keeps its reference.
cairo_surface_t* SurfaceOf(const Bitmap& bitmap);

/// The cairo surface a canvas draws into, likewise; null when the canvas is not constructed.
cairo_surface_t* SurfaceOf(const Canvas& canvas);

/// The desktop surface of a bitmap, as RasterOf; null while it is empty.
CairoRaster* CairoRasterOf(const Bitmap& bitmap);

/// Makes bitmap hold surface, taking over the caller's reference (ARGB32 or RGB16_565 image surfaces
/// only; E_INVALID_ARG otherwise, and the reference is then released). Replaces earlier contents.
result AdoptSurface(Bitmap& bitmap, cairo_surface_t* surface);

/// How a text picture gets its dark ring: from the glyphs' coverage summed eight ways (what DrawText
/// uses where it can), or as eight shifted runs of glyphs (the plain way, which the first must equal).
enum class TextRing { kFromCoverage, kShiftedRuns };

/// A new picture of the outlined text, as DrawText composites it: its pixels at scale, the text's
/// point at logical (-left, -top) of it. Null when the font or memory fails.
cairo_surface_t* NewTextPicture(const std::string& utf8, int style, int size, const Color& color, double scale,
                                TextRing ring, int& left, int& top);

/// Device pixels per logical pixel of a surface (cairo's device scale; 1 when none is set).
double ScaleOf(cairo_surface_t* surface);

/// A new ARGB32 surface for a logical width x height at scale: round(width * scale) x
/// round(height * scale) device pixels with the device scale set; null when out of memory.
cairo_surface_t* NewScaledSurface(int width, int height, double scale);

/// Moves the back buffer's pixels, picture and all, into memory the caller provides (its device size at
/// its scale, 32 bits a pixel, stride bytes a row: the window's framebuffer, so that the frame is drawn
/// where it is shown), or back into memory of its own when data is null. The caller keeps data alive
/// until it moves them out again; canvases on the back buffer follow the move. E_OUT_OF_MEMORY leaves
/// it as it was.
result MoveBackBuffer(Bitmap& screen, unsigned char* data, int stride);

/// Makes the form's back buffer draw at scale: new pixels for its logical size at that scale, the old
/// picture scaled into them (so that showing it before the next frame looks right). No change when it
/// is already at scale; E_INVALID_STATE for an empty bitmap, E_OUT_OF_MEMORY leaves it as it was.
result FitBackBuffer(Bitmap& screen, double scale);

/// Tells the bitmap its pixels were written from outside a Canvas (e.g. through SurfaceOf), so that
/// remembered opacity and scaled copies are made again.
void MarkBitmapChanged(Bitmap& bitmap);

/// True when every pixel of an image surface is opaque (always for formats without alpha).
bool IsFullyOpaque(cairo_surface_t* surface);

/// Straight 0xAARRGGBB of pixel (x, y) of an image surface; 0 outside it. Flushes the surface first.
uint32_t ReadPixel(cairo_surface_t* surface, int x, int y);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
