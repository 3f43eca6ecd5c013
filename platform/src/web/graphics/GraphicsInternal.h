// The web graphics backend's inside: a Bitmap or Canvas is a handle to a canvas-2D surface kept on the
// page (graphics/Surfaces.js), stored at device resolution while the C++ side works in form pixels.
// Depends on emscripten; the picture decoder and the browser loop reach surfaces through these calls.
#pragma once

#include <cstdint>
#include <string>

#include "Host/Graphics.h"
#include "graphics/CanvasBackend.h"

namespace Host {
namespace Graphics {
namespace detail {

/// A Bitmap's backend state: one reference to its page surface and its logical size.
struct BitmapData {
    BitmapData(int surfaceId, int w, int h, bool rgb565Format, bool followsOutputScale);
    ~BitmapData();
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    int surface;
    int width;
    int height;
    bool rgb565;
    // Bitmaps made by the program are stored at the output scale and follow it when it changes;
    // decoded pictures keep the density they were decoded at.
    bool followsOutput;
};

/// The page surface of a bitmap; 0 while it is empty.
int SurfaceOf(const Bitmap& bitmap);

/// Makes bitmap hold a page surface, taking over its reference. Replaces earlier contents.
void AdoptSurface(Bitmap& bitmap, int surfaceId, int width, int height, bool rgb565, bool followsOutput);

/// Straight 0xAARRGGBB of form pixel (x, y) of a surface (quantised to 5-6-5 when rgb565); 0 outside.
uint32_t ReadSurfacePixel(int surface, int x, int y, bool rgb565);

/// Writes a surface as a PNG file into the module's file system.
result SaveSurfacePng(int surface, const std::string& path);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
