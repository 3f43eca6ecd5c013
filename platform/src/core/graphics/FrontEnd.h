// The portable side of Canvas and Bitmap as the rest of libhost sees it: the pixels a bitmap shares
// with the canvases drawing into it, the drawing operations the front end hands to a backend's surface
// (graphics/RasterBackend.h), canvases on a bitmap (the form's back buffer), the limits and the 16-bit
// pixel packing every backend shares. Depends on Host/Graphics.h and graphics/RasterBackend.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Host/Graphics.h"
#include "graphics/RasterBackend.h"

namespace Host {
namespace Graphics {
namespace detail {

/// The longest side, in pixels, of a bitmap, canvas or decoded picture any backend makes.
constexpr int kMaxSide = 16384;

/// An opaque 0xRRGGBB colour (alpha ignored) packed into 5-6-5 with rounding.
inline uint16_t Pack565(uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<uint16_t>((((r * 31 + 127) / 255) << 11) | (((g * 63 + 127) / 255) << 5) | ((b * 31 + 127) / 255));
}

/// A 5-6-5 pixel as opaque 0xAARRGGBB, each channel widened by repeating its top bits.
inline uint32_t Expand565(uint16_t p) {
    uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

struct SharedSurface;
struct FrameHistory;  // graphics/FrameRecorder.h

// ---- operations -----------------------------------------------------------------------------------
// Each drawing call of a Canvas reaches its surface as one of these, holding everything it needs, so
// that it can run now or later (and again) with the same result.

/// Clear: every pixel replaced by color.
struct FillOp {
    Color color;
};
/// DrawBitmap: the whole picture at rect (logical); naturalSize when rect is the picture's own size.
/// The operation keeps the picture's pixels alive; version says which state of them it saw.
struct PictureOp {
    std::shared_ptr<SharedSurface> picture;
    uint64_t version = 0;
    Rectangle rect;
    bool naturalSize = true;
};
/// DrawLine, batched: lines drawn one after another in one width and colour.
struct LinesOp {
    std::vector<Line> lines;
    int width = 1;
    Color color;
};
/// DrawText: the text's top-left at `at`.
struct TextOp {
    Point at;
    std::string utf8;
    int fontStyle = 0;
    int fontSize = 0;
    Color color;
};
using RasterOp = std::variant<FillOp, PictureOp, LinesOp, TextOp>;

/// Takes the operations aimed at a surface instead of letting them run at once (to record a frame and
/// run it later, clipped); whoever installs one runs them with RunOp.
class RasterOpSink {
public:
    virtual ~RasterOpSink();
    virtual result Take(SharedSurface& target, RasterOp op) = 0;
};

/// Pixels shared by a Bitmap and the canvases drawing into them (a canvas keeps them alive, so that it
/// stays safe to use if its bitmap goes first): the backend's surface and what the front end keeps
/// about it.
struct SharedSurface {
    explicit SharedSurface(std::unique_ptr<RasterSurface> surface) : raster(std::move(surface)) {}
    std::unique_ptr<RasterSurface> raster;
    /// Counts the changes to the pixels: operations run on them, refits, writes from outside.
    uint64_t version = 0;
    /// The canvas whose batch of lines on these pixels is not stroked yet (at most one).
    CanvasData* linesPending = nullptr;
    /// When set, receives the operations aimed at these pixels instead of running them.
    RasterOpSink* sink = nullptr;
    /// The last frame drawn into these pixels through a frame recorder (the screen's), if any.
    std::shared_ptr<FrameHistory> history;
    /// The output scale the pixels were last fitted to (FitToOutputScale); 0 before.
    double fittedScale = 0.0;
    /// The output's change count (GetOutputGeneration) at that fit.
    unsigned long fittedGeneration = 0;
};

struct BitmapData {
    std::shared_ptr<SharedSurface> pixels;
};

/// Runs op on target's surface now (the sink is not asked). E_SUCCESS or what the backend said.
result RunOp(SharedSurface& target, const RasterOp& op);

/// Strokes any lines a canvas holds for these pixels; call before reading, copying or replacing them.
void FinishDrawing(SharedSurface& pixels);

/// The pixels of a bitmap; null while it is empty.
SharedSurface* PixelsOf(const Bitmap& bitmap);

/// Pixel (x, y) of pixels (null: 0), and the pixels written to a PNG file (null: E_INVALID_STATE), once
/// everything drawn into them is down.
uint32_t ReadFinishedPixel(SharedSurface* pixels, int x, int y);
result SaveFinishedPng(SharedSurface* pixels, const std::string& filePath);

/// Tells the front end that bitmap's pixels were changed by a backend outside the operations (a refit,
/// a write through the backend's own handle), so that what was recorded about them is seen as stale.
void NotePixelsChanged(Bitmap& bitmap);

/// Makes the form's back buffer match the current output scale (graphics/OutputScale.h) before a frame
/// is drawn into it, keeping its last picture, scaled; it stays as it is when it cannot be remade. After
/// any change of the output since the last fit (of scale, or noted), the frame is drawn in full.
void FitToOutputScale(Bitmap& screen);

/// A new canvas that draws straight into target's pixels (the form's back buffer), owned by the caller,
/// with a fresh state: default font, white foreground, line width 1; the pixels are left as they are
/// (call Clear() for a black frame). Null with E_INVALID_ARG when target is empty. The canvas holds its
/// own reference to the target's pixels, so it stays safe to use (drawing into nothing visible) if
/// target goes first.
Canvas* NewCanvasOnBitmap(Bitmap& target);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
