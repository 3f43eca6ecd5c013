// PLATFORM: WEB. A measuring probe for the page's status hook: the cost of one full-canvas picture
// draw onto a form-size scratch canvas at the current output scale, timed the way the browser loop
// times a frame. It draws nowhere visible and touches no program state.
// DEPENDS: emscripten, the web graphics backend and picture decoder.

#include <emscripten.h>

#include <memory>

#include "Host/Graphics.h"
#include "Host/Media.h"
#include "graphics/GraphicsInternal.h"

namespace {
EM_JS(void, js_surface_settle, (int id), { Module.hostSurfaces.settle(id); });
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE double HostWebTimePictureDraw(const char* path, int count) {
    using namespace Host;
    if (!path || count <= 0) return -1.0;
    Media::Image image;
    image.Construct();
    std::unique_ptr<Graphics::Bitmap> picture(image.DecodeN(String(path), Graphics::BITMAP_PIXEL_FORMAT_ARGB8888));
    if (!picture) return -1.0;
    Graphics::Canvas canvas;
    if (IsFailed(canvas.Construct())) return -1.0;
    const Graphics::Rectangle whole(0, 0, canvas.GetWidth(), canvas.GetHeight());
    double total = 0.0;
    for (int i = 0; i < count; i++) {
        double begin = emscripten_get_now();
        canvas.DrawBitmap(whole, *picture);
        js_surface_settle(Host::Graphics::detail::SurfaceOf(canvas));
        total += emscripten_get_now() - begin;
    }
    return total / count;
}
