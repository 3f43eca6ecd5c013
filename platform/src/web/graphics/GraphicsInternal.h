// The web graphics backend as the other web units see it: a bitmap's surface is a handle to a
// canvas-2D surface kept on the page (graphics/Surfaces.js), stored at device resolution while the C++
// side works in form pixels. The picture decoder and the browser loop reach surfaces through these
// calls. Depends on the core's graphics front end.
#pragma once

#include "Host/Graphics.h"
#include "graphics/FrontEnd.h"

namespace Host {
namespace Graphics {
namespace detail {

/// The page surface of a bitmap with everything drawn so far on it; 0 while it is empty.
int SurfaceOf(const Bitmap& bitmap);

/// Makes bitmap hold a page surface, taking over its reference. Replaces earlier contents.
void AdoptSurface(Bitmap& bitmap, int surfaceId, int width, int height, bool rgb565, bool followsOutput);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
