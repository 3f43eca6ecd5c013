// PLATFORM: WEB. The picture decoding for Host::Media::Image: pictures decoded by the browser while the
// module's data loads (emscripten's preload plugins keep a canvas per picture file), taken synchronously.
// The density variant that fits the output scale is used when present ("/Res/2x/name"), falling back to
// lower densities; the 1x picture must be there and gives the bitmap its logical size.
// DEPENDS: emscripten (EM_JS, --use-preload-plugins), graphics/Surfaces.js, media/PictureDecoder.h.
// LIMITATIONS: only files present when the page loaded can be decoded (the preloaded "/Res/" folder);
// a file written later (under "/Home/") decodes to null.

#include <emscripten.h>

#include <string>

#include "graphics/GraphicsInternal.h"
#include "media/PictureDecoder.h"

namespace Host {
namespace Media {
namespace detail {

namespace {

EM_JS(int, js_decoded_width, (const char* path), {
    const size = Module.hostSurfaces.decodedSize(UTF8ToString(path));
    return size ? size[0] : 0;
});
EM_JS(int, js_decoded_height, (const char* path), {
    const size = Module.hostSurfaces.decodedSize(UTF8ToString(path));
    return size ? size[1] : 0;
});
EM_JS(int, js_adopt_decoded, (const char* path, int width, int height, int opaque), {
    return Module.hostSurfaces.adoptDecoded(UTF8ToString(path), width, height, !!opaque);
});

using Graphics::detail::kMaxSide;

}  // namespace

Graphics::Bitmap* DecodePicture(const std::string& virtualPath, Graphics::BitmapPixelFormat format, int density,
                                result& why) {
    int width = 0, height = 0;
    std::string chosen;
    why = DecodeFittingDensity(virtualPath, 1, [&](const std::string& realPath, int, result& r) {
        width = js_decoded_width(realPath.c_str());
        height = js_decoded_height(realPath.c_str());
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
            r = E_INVALID_FORMAT;
            return false;
        }
        chosen = realPath;
        return true;
    });
    if (IsFailed(why)) return nullptr;
    // The densest variant the browser decoded is drawn in the 1x picture's place.
    DecodeFittingDensity(virtualPath, density, [&](const std::string& realPath, int d, result& r) {
        if (d > 1 && js_decoded_width(realPath.c_str()) <= 0) {
            r = E_INVALID_FORMAT;
            return false;
        }
        chosen = realPath;
        return true;
    });
    bool rgb565 = format == Graphics::BITMAP_PIXEL_FORMAT_RGB565;
    int surface = js_adopt_decoded(chosen.c_str(), width, height, rgb565 ? 1 : 0);
    if (!surface) {
        why = E_OUT_OF_MEMORY;
        return nullptr;
    }
    auto* bitmap = new Graphics::Bitmap();
    Graphics::detail::AdoptSurface(*bitmap, surface, width, height, rgb565, false);
    why = E_SUCCESS;
    return bitmap;
}

}  // namespace detail
}  // namespace Media
}  // namespace Host
