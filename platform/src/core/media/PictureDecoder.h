// What every graphics backend gives the portable Image: a decoded picture as a Bitmap of its own kind
// (desktop: a cairo surface, web: a canvas on the page). The core checks the call and keeps the last
// result; the density search over a picture's variants ("/Res/2x/", "/Res/3x/") is here for both.
// Internal to libhost; depends on Host/Graphics.h, graphics/OutputScale.h.
#pragma once

#include <functional>
#include <string>

#include "Host/Graphics.h"

namespace Host {
namespace Media {
namespace detail {

/// Takes one density variant of a picture: the real path of a readable regular file that should hold the
/// picture at `density` times its logical size. True when the file will do; false with the reason in why.
using DensityFileDecoder = std::function<bool(const std::string& realPath, int density, result& why)>;

/// Tries the variants of the picture at virtualPath from `density` down to 1, each mapped onto its real
/// path and checked for a readable file before decodeFile sees it; the first it takes ends the search.
/// E_SUCCESS then; else why the density-1 variant failed (E_ILLEGAL_ACCESS, E_FILE_NOT_FOUND, E_IO or
/// what decodeFile said).
result DecodeFittingDensity(const std::string& virtualPath, int density, const DensityFileDecoder& decodeFile);

/// Backend: a new bitmap, owned by the caller, of the picture at virtualPath in format (RGB565 or
/// ARGB8888, already checked), from the variant of `density` (the one that fits the output scale) or
/// the densest lower one the backend can use. Null with the reason in why.
Graphics::Bitmap* DecodePicture(const std::string& virtualPath, Graphics::BitmapPixelFormat format, int density,
                                result& why);

}  // namespace detail
}  // namespace Media
}  // namespace Host
