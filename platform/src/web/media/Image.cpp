// PLATFORM: WEB. Host::Media::Image: pictures decoded by the browser while the module's data loads
// (emscripten's preload plugins keep a canvas per picture file), taken synchronously by DecodeN. The
// density variant that fits the output scale is used when present ("/Res/2x/name"), falling back to
// lower densities; the bitmap keeps the 1x picture's logical size.
// DEPENDS: emscripten (EM_JS, --use-preload-plugins), graphics/Surfaces.js.
// LIMITATIONS: only files present when the page loaded can be decoded (the preloaded "/Res/" folder);
// a file written later (under "/Home/") decodes to null.

#include "Host/Media.h"

#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "graphics/GraphicsInternal.h"
#include "graphics/OutputScale.h"
#include "io/VirtualPath.h"

namespace Host {
namespace Media {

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

constexpr int kMaxSide = 16384;

result CheckReadableFile(const std::string& realPath) {
    struct stat st;
    if (stat(realPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return E_FILE_NOT_FOUND;
    if (access(realPath.c_str(), R_OK) != 0) return E_IO;
    return E_SUCCESS;
}

// The real path of a density variant when its picture was decoded; empty otherwise.
std::string DecodedVariant(const String& path, int density) {
    std::string variant = Graphics::detail::DensityVariantPath(path.ToUtf8(), density);
    std::string realPath;
    if (IsFailed(Io::detail::MapVirtualPath(String(variant.c_str()), realPath))) return std::string();
    return js_decoded_width(realPath.c_str()) > 0 ? realPath : std::string();
}

Graphics::Bitmap* Decode(const String& path, const std::string& realPath, Graphics::BitmapPixelFormat format,
                         result& why) {
    int width = js_decoded_width(realPath.c_str()), height = js_decoded_height(realPath.c_str());
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        why = E_INVALID_FORMAT;
        return nullptr;
    }
    std::string chosen = realPath;
    for (int density = Graphics::detail::DensityForScale(Graphics::detail::GetOutputScale()); density > 1; density--) {
        std::string variant = DecodedVariant(path, density);
        if (!variant.empty()) {
            chosen = variant;
            break;
        }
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

}  // namespace

Image::Image() = default;
Image::~Image() = default;

result Image::Construct() {
    if (constructed_) return E_INVALID_STATE;
    constructed_ = true;
    return E_SUCCESS;
}

Graphics::Bitmap* Image::DecodeN(const String& path, Graphics::BitmapPixelFormat pixelFormat) const {
    result why = E_SUCCESS;
    std::string realPath;
    if (!constructed_) {
        why = E_INVALID_STATE;
    } else if (pixelFormat != Graphics::BITMAP_PIXEL_FORMAT_RGB565 && pixelFormat != Graphics::BITMAP_PIXEL_FORMAT_ARGB8888) {
        why = E_INVALID_ARG;
    } else {
        why = Io::detail::MapVirtualPath(path, realPath);
        if (!IsFailed(why)) why = CheckReadableFile(realPath);
    }
    Graphics::Bitmap* bitmap = nullptr;
    if (!IsFailed(why)) bitmap = Decode(path, realPath, pixelFormat, why);
    SetLastResult(bitmap ? E_SUCCESS : why);
    return bitmap;
}

}  // namespace Media
}  // namespace Host
