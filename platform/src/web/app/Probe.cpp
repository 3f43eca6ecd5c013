// PLATFORM: WEB. A measuring probe for the page's status hook: the cost of one full-canvas picture
// draw onto the form's back buffer (the page's canvas) at the current output scale, timed the way the
// browser loop times a frame (the draw, then waiting until the browser has really drawn it). The
// picture shows until the program's next frame; no program state is touched.
// DEPENDS: emscripten, the application runtime, the web graphics backend and picture decoder.

#include <emscripten.h>

#include <memory>
#include <string>

#include "Host/Graphics.h"
#include "Host/Media.h"
#include "app/AppRuntime.h"
#include "graphics/FrontEnd.h"

namespace {
EM_JS(void, js_page_settle_now, (), { Module.hostPage.settleForTiming(true); });
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE double HostWebTimePictureDraw(const char* path, int count) {
    using namespace Host;
    App::detail::AppRuntime* runtime = App::detail::AppRuntime::Current();
    Graphics::Bitmap* screen = runtime ? runtime->GetScreen() : nullptr;
    if (!path || count <= 0 || !screen) return -1.0;
    // The picture is decoded once and kept, so that a run of single draws times drawing only.
    static std::unique_ptr<Graphics::Bitmap> picture;
    static std::string picturePath;
    if (!picture || picturePath != path) {
        Media::Image image;
        image.Construct();
        picture.reset(image.DecodeN(String(path), Graphics::BITMAP_PIXEL_FORMAT_ARGB8888));
        picturePath = path;
        if (!picture) return -1.0;
        // Drawn once untimed: the browser makes the picture's pixels ready at its first use.
        std::unique_ptr<Graphics::Canvas> warm(Graphics::detail::NewCanvasOnBitmap(*screen));
        if (warm) warm->DrawBitmap(Graphics::Rectangle(0, 0, screen->GetWidth(), screen->GetHeight()), *picture);
    }
    std::unique_ptr<Graphics::Canvas> canvas(Graphics::detail::NewCanvasOnBitmap(*screen));
    if (!canvas) return -1.0;
    const Graphics::Rectangle whole(0, 0, screen->GetWidth(), screen->GetHeight());
    double total = 0.0;
    for (int i = 0; i < count; i++) {
        double begin = emscripten_get_now();
        canvas->DrawBitmap(whole, *picture);
        js_page_settle_now();
        total += emscripten_get_now() - begin;
    }
    return total / count;
}
