// What every graphics backend gives the portable Canvas and Bitmap: a surface that holds pixels and
// rasterises one self-contained operation at a time (fill, picture, lines, text), each with all the
// state it needs, clipped to device-pixel rectangles when told. The front end keeps the state, checks
// the calls and decides when an operation runs. Internal to libhost; depends on Host/Graphics.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Host/Graphics.h"

namespace Host {
namespace Graphics {
namespace detail {

/// One straight line of a batch, in logical coordinates.
struct Line {
    Point from;
    Point to;
};
static_assert(sizeof(Line) == 4 * sizeof(int), "a batch of lines is handed on as plain ints");

/// Half a pixel for odd widths, none for even: a line of odd width centred on a row covers whole pixels
/// only when its path runs through pixel centres; one of even width when it runs along pixel edges.
inline double LineOffset(int width) { return (width % 2) ? 0.5 : 0.0; }

/// A backend's pixels: a Bitmap's picture, an off-screen canvas or the form's back buffer. Its logical
/// size is what the program sees; it may hold more device pixels (a picture of density 2 or 3, the back
/// buffer at the output scale). Coordinates given to the operations are logical; clip rectangles and
/// ReadPixel are in the surface's own pixels.
class RasterSurface {
public:
    RasterSurface(int width, int height, BitmapPixelFormat format) : width_(width), height_(height), format_(format) {}
    virtual ~RasterSurface();
    RasterSurface(const RasterSurface&) = delete;
    RasterSurface& operator=(const RasterSurface&) = delete;

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    BitmapPixelFormat GetFormat() const { return format_; }

    /// Replaces every pixel with colour, alpha and all.
    virtual void Fill(const Color& color) = 0;
    /// The whole picture (another surface of this backend) at natural size, top-left at `at`, blended
    /// OVER by its alpha. E_OUT_OF_MEMORY when a copy it needs cannot be made.
    virtual result DrawPicture(RasterSurface& picture, const Point& at) = 0;
    /// The whole picture scaled to fill rect (whose size differs from the picture's), smoothly filtered.
    virtual result DrawPictureScaled(RasterSurface& picture, const Rectangle& rect) = 0;
    /// A batch of lines in one stroke of width (> 0) and colour, butt ends. A line that starts where the
    /// one before it ended continues its path (a polyline bends with joins, not notches).
    virtual void StrokeLines(const std::vector<Line>& lines, int width, const Color& color) = 0;
    /// utf8 (not empty) in the font's style bits and pixel size and colour, with a thin dark outline,
    /// the text's top-left at `at`. E_FAILURE when it cannot be drawn.
    virtual result DrawText(const Point& at, const std::string& utf8, int fontStyle, int fontSize,
                            const Color& color) = 0;

    /// The logical rectangle, from `at`, holding every pixel DrawText with these arguments would change
    /// (outline included). False when the backend cannot tell; the caller then estimates it.
    virtual bool MeasureText(const std::string& utf8, int fontStyle, int fontSize, const Color& color,
                             Rectangle& reach);

    /// From now on the operations change only pixels inside these rectangles (device pixels of this
    /// surface, not overlapping; none given: nothing changes), until ResetClip. What a clipped
    /// operation draws inside a rectangle is, byte for byte, what it would draw there unclipped.
    virtual void SetClip(const std::vector<Rectangle>& deviceRects) = 0;
    virtual void ResetClip() = 0;

    /// Straight 0xAARRGGBB of pixel (x, y), 0 outside (see Bitmap::GetPixel).
    virtual uint32_t ReadPixel(int x, int y) = 0;
    /// Writes the pixels to a PNG file at a real path; E_IO when that fails.
    virtual result SavePng(const std::string& filePath) = 0;
    /// Holds the logical size at `scale` device pixels per logical pixel from now on, the picture it has
    /// resampled into the new pixels; a surface that keeps its own density (a decoded picture) may stay.
    /// E_INVALID_ARG for a scale <= 0, E_OUT_OF_MEMORY leaves it as it was.
    virtual result FitScale(double scale) = 0;

private:
    int width_;
    int height_;
    BitmapPixelFormat format_;
};

/// Backend: a new picture for Bitmap::Construct (size and format already checked): transparent for
/// ARGB8888, black for RGB565. Null when out of memory.
std::unique_ptr<RasterSurface> NewPictureSurface(int width, int height, BitmapPixelFormat format);

/// Backend: a new ARGB8888 surface for an off-screen Canvas (size already checked); the front end clears
/// it. Null when out of memory.
std::unique_ptr<RasterSurface> NewCanvasSurface(int width, int height);

/// Makes bitmap hold surface (a backend's decoded picture or made pixels), replacing earlier contents.
void AdoptRaster(Bitmap& bitmap, std::unique_ptr<RasterSurface> surface);

/// The surface of a bitmap with everything drawn into it so far on its pixels (lines a canvas still
/// holds are stroked first); null while the bitmap is empty. The bitmap keeps it.
RasterSurface* RasterOf(const Bitmap& bitmap);

/// The surface a canvas draws into, likewise; null when the canvas is not constructed.
RasterSurface* RasterOf(const Canvas& canvas);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
