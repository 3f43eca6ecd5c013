// PLATFORM: WEB. The picture decoding for Host::Media::Image: pictures decoded by the browser from the
// site's files (app/ModulePrelude.js), taken synchronously. The density variant that fits the output
// scale is used when the site has it ("/Res/2x/name"), falling back to lower densities; the site's
// table gives every variant's size, so that the 1x picture gives the bitmap its logical size without
// being fetched. A picture whose file has not come yet is a transparent canvas of its size that the
// file is drawn into when it comes; the frame after that is drawn in full (HostWebRepaintInFull).
// DEPENDS: emscripten (EM_JS), app/ModulePrelude.js, graphics/Surfaces.js, media/PictureDecoder.h,
// graphics/FrameRecorder.h.
// LIMITATIONS: only the site's pictures can be decoded (the "/Res/" folder); a file written later
// (under "/Home/") decodes to null.

#include <emscripten.h>

#include <string>

#include "graphics/FrameRecorder.h"
#include "graphics/GraphicsInternal.h"
#include "media/PictureDecoder.h"

namespace Host {
namespace Media {
namespace detail {

namespace {

EM_JS(int, js_picture_width, (const char* path), {
    const size = Module.hostAssets.pictureSize(UTF8ToString(path));
    return size ? size[0] : 0;
});
EM_JS(int, js_picture_height, (const char* path), {
    const size = Module.hostAssets.pictureSize(UTF8ToString(path));
    return size ? size[1] : 0;
});
EM_JS(int, js_claim_picture, (const char* path), { return Module.hostAssets.claim(UTF8ToString(path)) ? 1 : 0; });
EM_JS(int, js_adopt_decoded, (const char* path, int width, int height, int opaque), {
    return Module.hostSurfaces.adoptDecoded(UTF8ToString(path), width, height, !!opaque);
});

using Graphics::detail::kMaxSide;

bool FitsLimits(int width, int height) { return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide; }

bool trackingBeforeRepaint = true;
bool repainting = false;

}  // namespace

Graphics::Bitmap* DecodePicture(const std::string& virtualPath, Graphics::BitmapPixelFormat format, int density,
                                result& why) {
    int width = 0, height = 0;
    why = DecodeFittingDensity(virtualPath, 1, [&](const std::string& realPath, int, result& r) {
        width = js_picture_width(realPath.c_str());
        height = js_picture_height(realPath.c_str());
        if (!FitsLimits(width, height)) {
            r = E_INVALID_FORMAT;
            return false;
        }
        return true;
    });
    if (IsFailed(why)) return nullptr;
    // The densest variant the site has is drawn in the 1x picture's place.
    std::string chosen;
    DecodeFittingDensity(virtualPath, density, [&](const std::string& realPath, int, result& r) {
        if (!FitsLimits(js_picture_width(realPath.c_str()), js_picture_height(realPath.c_str()))) {
            r = E_INVALID_FORMAT;
            return false;
        }
        chosen = realPath;
        return true;
    });
    if (chosen.empty() || !js_claim_picture(chosen.c_str())) {
        why = E_INVALID_FORMAT;
        return nullptr;
    }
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

extern "C" {

/// on: the next frames are drawn in full (a picture came after it was drawn, which the frames' damage
/// cannot see); off again once one has been drawn.
EMSCRIPTEN_KEEPALIVE void HostWebRepaintInFull(int on) {
    using namespace Host::Media::detail;
    if (on && !repainting) {
        trackingBeforeRepaint = Host::Graphics::detail::DamageTrackingOn();
        Host::Graphics::detail::SetDamageTracking(false);
        repainting = true;
    } else if (!on && repainting) {
        Host::Graphics::detail::SetDamageTracking(trackingBeforeRepaint);
        repainting = false;
    }
}

}  // extern "C"
