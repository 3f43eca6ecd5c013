// What every graphics backend gives the portable core: a canvas that draws into a bitmap (the form's
// back buffer). The core's controls use it without knowing what draws. Also the limits and the 16-bit
// pixel packing that every backend shares. Depends on Host/Graphics.h.
#pragma once

#include <cstdint>

#include "Host/Graphics.h"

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

/// Makes the form's back buffer match the current output scale (graphics/OutputScale.h) before a frame
/// is drawn into it, keeping its last picture, scaled; it stays as it is when it cannot be remade.
void FitToOutputScale(Bitmap& screen);

/// A new canvas that draws straight into target's pixels (the form's back buffer), owned by the caller,
/// with a fresh context: default font, white foreground, line width 1; the pixels are left as they are
/// (call Clear() for a black frame). Null with E_INVALID_ARG when target is empty. The canvas holds its
/// own reference to the target's pixels, so it stays safe to use (drawing into nothing visible) if
/// target goes first.
Canvas* NewCanvasOnBitmap(Bitmap& target);

/// Records the frame canvas draws into target (the application's screen; the canvas is made for one
/// frame), so that only what changed from the last frame is repainted when the canvas goes
/// (graphics/FrameRecorder.h). Nothing happens when damage tracking is off.
void RecordFrame(Canvas& canvas, const Bitmap& target);

/// A number that changes whenever the bitmap's pixels change (0 while it is empty).
uint64_t PixelStampOf(const Bitmap& bitmap);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
