// Host::Media::Image's front end, shared by the backends: the construct state, the pixel-format check,
// the density that fits the output scale (graphics/OutputScale.h), the search over a picture's density
// variants and the last-result bookkeeping. Decoding is the backend's (media/PictureDecoder.h).

#include "Host/Media.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "graphics/OutputScale.h"
#include "graphics/NullRaster.h"
#include "io/VirtualPath.h"
#include "media/PictureDecoder.h"

namespace Host {
namespace Media {

namespace detail {

namespace {

// Why a real path cannot be decoded before trying: E_FILE_NOT_FOUND or E_IO; E_SUCCESS otherwise.
result CheckReadableFile(const std::string& realPath) {
    struct stat st;
    if (stat(realPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return E_FILE_NOT_FOUND;
    if (access(realPath.c_str(), R_OK) != 0) return E_IO;
    return E_SUCCESS;
}

}  // namespace

result DecodeFittingDensity(const std::string& virtualPath, int density, const DensityFileDecoder& decodeFile) {
    result why = E_FILE_NOT_FOUND;
    for (int d = density; d >= 1; d--) {
        std::string realPath;
        result r = Io::detail::MapVirtualPath(String(Graphics::detail::DensityVariantPath(virtualPath, d).c_str()),
                                              realPath);
        if (!IsFailed(r)) r = CheckReadableFile(realPath);
        if (!IsFailed(r) && decodeFile(realPath, d, r)) return E_SUCCESS;
        why = r;
    }
    return why;
}

}  // namespace detail

Image::Image() = default;
Image::~Image() = default;

result Image::Construct() {
    if (constructed_) return E_INVALID_STATE;
    constructed_ = true;
    return E_SUCCESS;
}

Graphics::Bitmap* Image::DecodeN(const String& path, Graphics::BitmapPixelFormat pixelFormat) const {
    result why = E_SUCCESS;
    Graphics::Bitmap* bitmap = nullptr;
    if (!constructed_) {
        why = E_INVALID_STATE;
    } else if (pixelFormat != Graphics::BITMAP_PIXEL_FORMAT_RGB565 && pixelFormat != Graphics::BITMAP_PIXEL_FORMAT_ARGB8888) {
        why = E_INVALID_ARG;
    } else {
        const int density = Graphics::detail::DensityForScale(Graphics::detail::GetOutputScale());
        // Output nobody sees needs only the picture's size.
        bitmap = Graphics::detail::IsNullOutput() ? detail::DecodePictureSize(path.ToUtf8(), pixelFormat, why)
                                                  : detail::DecodePicture(path.ToUtf8(), pixelFormat, density, why);
    }
    SetLastResult(bitmap ? E_SUCCESS : why);
    return bitmap;
}

}  // namespace Media
}  // namespace Host
