// The desktop's picture decoding for Host::Media::Image: png, jpg, bmp and gif files decoded with
// SDL2_image into a Bitmap's cairo surface, as premultiplied ARGB32 (alpha kept) or as RGB565 (flattened
// onto black). A "/Res/" picture is decoded at the density that fits the output scale ("/Res/2x/",
// "/Res/3x/"), falling back to lower densities when a file is missing or unusable; the bitmap keeps the
// picture's logical size and can decode another density later when the output scale changes (see
// FitDensity in Canvas.cpp). Depends on SDL2, SDL2_image, cairo, media/PictureDecoder.h.

#include <SDL.h>
#include <SDL_image.h>
#include <cairo.h>

#include <cstdio>
#include <string>

#include "graphics/GraphicsInternal.h"
#include "media/PictureDecoder.h"

namespace Host {
namespace Media {
namespace detail {

namespace {

using Graphics::detail::kMaxSide;

// SDL_image needs no window or video subsystem; its decoders are set up once, on the first decode.
void InitDecodersOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
    if ((IMG_Init(wanted) & wanted) != wanted)
        std::fprintf(stderr, "host: picture decoders not all available: %s\n", IMG_GetError());
}

uint32_t Premultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((argb >> 16) & 0xFF) << 16) | (channel((argb >> 8) & 0xFF) << 8) | channel(argb & 0xFF);
}

// One straight ARGB pixel laid over black and packed into 5-6-5 with rounding.
uint16_t FlattenTo565(uint32_t argb) { return Graphics::detail::Pack565(Premultiply(argb)); }

// Fills a new cairo surface of the asked format from a straight-ARGB8888 SDL surface.
cairo_surface_t* SurfaceFromArgb(SDL_Surface* argb, Graphics::BitmapPixelFormat format) {
    bool wide = format == Graphics::BITMAP_PIXEL_FORMAT_ARGB8888;
    cairo_surface_t* out =
        cairo_image_surface_create(wide ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB16_565, argb->w, argb->h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    unsigned char* to = cairo_image_surface_get_data(out);
    int toStride = cairo_image_surface_get_stride(out);
    SDL_LockSurface(argb);
    const unsigned char* from = static_cast<const unsigned char*>(argb->pixels);
    for (int y = 0; y < argb->h; y++) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(y) * argb->pitch);
        unsigned char* row = to + static_cast<size_t>(y) * toStride;
        if (wide) {
            uint32_t* px = reinterpret_cast<uint32_t*>(row);
            for (int x = 0; x < argb->w; x++) px[x] = Premultiply(in[x]);
        } else {
            uint16_t* px = reinterpret_cast<uint16_t*>(row);
            for (int x = 0; x < argb->w; x++) px[x] = FlattenTo565(in[x]);
        }
    }
    SDL_UnlockSurface(argb);
    cairo_surface_mark_dirty(out);
    return out;
}

// Decodes a real file into a new surface; null with the reason in `why` when it is not a picture we can use.
cairo_surface_t* DecodeSurface(const std::string& realPath, Graphics::BitmapPixelFormat format, result& why) {
    InitDecodersOnce();
    SDL_Surface* decoded = IMG_Load(realPath.c_str());
    if (!decoded) {
        why = E_INVALID_FORMAT;
        return nullptr;
    }
    if (decoded->w <= 0 || decoded->h <= 0 || decoded->w > kMaxSide || decoded->h > kMaxSide) {
        SDL_FreeSurface(decoded);
        why = E_INVALID_FORMAT;
        return nullptr;
    }
    // SDL's ARGB8888 is one native-endian 32-bit word per pixel, the same layout as cairo's ARGB32.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (!argb) {
        why = E_OUT_OF_MEMORY;
        return nullptr;
    }
    cairo_surface_t* surface = SurfaceFromArgb(argb, format);
    SDL_FreeSurface(argb);
    if (!surface) why = E_OUT_OF_MEMORY;
    return surface;
}

// The picture at virtualPath at the highest density from `density` down to 1 whose file decodes (at a
// whole multiple of a picture's size), its device scale set to that density; null with the reason for
// density 1 when none does.
cairo_surface_t* DecodeAtDensity(const std::string& virtualPath, Graphics::BitmapPixelFormat format, int density,
                                 result& why) {
    cairo_surface_t* surface = nullptr;
    why = DecodeFittingDensity(virtualPath, density, [&](const std::string& realPath, int d, result& r) {
        surface = DecodeSurface(realPath, format, r);
        if (!surface) return false;
        // A dense file that is no whole multiple of a picture cannot give its logical size: skipped.
        if (cairo_image_surface_get_width(surface) % d || cairo_image_surface_get_height(surface) % d) {
            cairo_surface_destroy(surface);
            surface = nullptr;
            r = E_INVALID_FORMAT;
            return false;
        }
        cairo_surface_set_device_scale(surface, d, d);
        return true;
    });
    return surface;
}

}  // namespace

Graphics::Bitmap* DecodePicture(const std::string& virtualPath, Graphics::BitmapPixelFormat format, int density,
                                result& why) {
    cairo_surface_t* surface = DecodeAtDensity(virtualPath, format, density, why);
    if (!surface) return nullptr;
    auto* bitmap = new Graphics::Bitmap();
    why = Graphics::detail::AdoptSurface(*bitmap, surface);
    if (IsFailed(why)) {
        delete bitmap;
        return nullptr;
    }
    Graphics::detail::CairoRaster* raster = Graphics::detail::CairoRasterOf(*bitmap);
    raster->wantedDensity = density;
    raster->decodeDensity = [virtualPath, format](int wanted) {
        result ignored = E_SUCCESS;
        return DecodeAtDensity(virtualPath, format, wanted, ignored);
    };
    return bitmap;
}

}  // namespace detail
}  // namespace Media
}  // namespace Host
