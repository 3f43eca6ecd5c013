// PLATFORM: DESKTOP (cairo). The surfaces under Host::Graphics: cairo image surfaces (ARGB32
// premultiplied, RGB16_565), their contexts and clip, reading and saving their pixels, the back
// buffer following the output scale and moving into the window's framebuffer, and the helpers other
// desktop units use to reach a bitmap's cairo surface. Drawing is in graphics/CairoRaster.cpp.
// DEPENDS: cairo, the core's graphics front end.

#include "graphics/GraphicsInternal.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Host {
namespace Graphics {
namespace detail {

namespace {

// Wraps cairo image surfaces as rasters that own them, with contexts and derived copies hung off
// each one. A surface enters a CairoRaster through the constructor or Replace; both read its
// device scale at that moment, so the scale must be set beforehand. Contexts are made on first
// request and dropped before the surface they draw on is released. Opacity and converted copies
// are remembered until Invalidate, which has to follow changes to the pixels. The free functions
// below create, resize, move or adopt surfaces and hand them over to a raster.
bool AllAlphaOpaque(cairo_surface_t* surface) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        // ANDing a whole row keeps the inner loop free of branches: alphas FF and 7F leave 7F, so
        // one translucent pixel fails its row, and the scan stops there.
        uint32_t all = 0xFF000000u;
        for (int x = 0; x < width; x++) all &= row[x];
        if ((all & 0xFF000000u) != 0xFF000000u) return false;
    }
    return true;
}

// Premultiplied channels never exceed alpha, which keeps each result within 255 and out of its
// neighbour's bits. Adding a / 2 rounds to nearest: 0x80402010 has alpha 128, so 64 becomes (64 *
// 255 + 64) / 128 = 128, and the pixel comes out as 0x80804020. Alpha 0 returns early because it
// would divide by zero.
uint32_t Unpremultiply(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    auto channel = [a](uint32_t c) { return (c * 255 + a / 2) / a; };
    return (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
}

// The logical side for a surface side: device pixels over the device scale, whole.
int LogicalSide(int devicePixels, double scale) {
    // 1080 device pixels at scale 1.5 give 720. The floor of 1 keeps a tiny surface at a large
    // scale from getting a side of 0.
    return std::max(1, static_cast<int>(std::lround(devicePixels / scale)));
}

BitmapPixelFormat FormatOf(cairo_surface_t* surface) {
    return cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB16_565 ? BITMAP_PIXEL_FORMAT_RGB565
                                                                             : BITMAP_PIXEL_FORMAT_ARGB8888;
}

// On failure cairo returns an error surface, not null. It is released here, so callers need only a
// null check and own whatever they get.
cairo_surface_t* NewImage(cairo_format_t format, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_destroy(surface);
    return nullptr;
}

}  // namespace

// ---- the surface ----------------------------------------------------------------------------------

CairoRaster::CairoRaster(cairo_surface_t* adopted)
    : RasterSurface(LogicalSide(cairo_image_surface_get_width(adopted), ScaleOf(adopted)),
                    LogicalSide(cairo_image_surface_get_height(adopted), ScaleOf(adopted)), FormatOf(adopted)),
      surface_(adopted),
      scale_(ScaleOf(adopted)) {}

// The contexts go first: pixels_ borrows the memory of surface_ without holding a reference to it.
CairoRaster::~CairoRaster() {
    Invalidate();
    DropContexts();
    cairo_surface_destroy(surface_);
}

// Takes over the caller's reference. Contexts and surface pointers fetched earlier are stale
// afterwards. The logical size given to the base class is not recomputed, so the replacement must
// cover the same logical area.
void CairoRaster::Replace(cairo_surface_t* replacement) {
    Invalidate();
    DropContexts();
    cairo_surface_destroy(surface_);
    surface_ = replacement;
    scale_ = ScaleOf(replacement);
}

// Drops what was derived from the old pixels; -1 means the opacity is unknown and IsOpaque has to
// scan again.
void CairoRaster::Invalidate() {
    opacity_ = -1;
    if (wideCopy_) {
        cairo_surface_destroy(wideCopy_);
        wideCopy_ = nullptr;
    }
    for (ScaledCopy& copy : scaledCopies_) cairo_surface_destroy(copy.surface);
    scaledCopies_.clear();
}

bool CairoRaster::IsOpaque() {
    if (opacity_ < 0) opacity_ = IsFullyOpaque(surface_) ? 1 : 0;
    return opacity_ == 1;
}

cairo_t* CairoRaster::LogicalContext() {
    if (!cr_) cr_ = cairo_create(surface_);
    return cr_;
}

cairo_t* CairoRaster::PixelContext() {
    // At scale 1 logical units and device pixels coincide, so one context serves both.
    if (scale_ == 1.0) return LogicalContext();
    if (!pixelCr_) {
        // A second surface over the same memory, without a device scale: at scale 2, x = 150 here
        // is device column 150, where the logical context would put it at 300.
        pixels_ = cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(surface_), cairo_image_surface_get_format(surface_),
            cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_),
            cairo_image_surface_get_stride(surface_));
        pixelCr_ = cairo_create(pixels_);
    }
    return pixelCr_;
}

void CairoRaster::DropContexts() {
    if (pixelCr_) cairo_destroy(pixelCr_);
    if (pixels_) {
        // Finishes drawing into the shared memory before the alias goes away.
        cairo_surface_flush(pixels_);
        cairo_surface_destroy(pixels_);
    }
    if (cr_) cairo_destroy(cr_);
    pixelCr_ = nullptr;
    pixels_ = nullptr;
    cr_ = nullptr;
}

void CairoRaster::SetClip(const std::vector<Rectangle>& deviceRects) {
    clip_.clear();
    for (const Rectangle& r : deviceRects)
        if (r.width > 0 && r.height > 0) clip_.push_back(r);
    // Set even if no rectangle survived, so a clip that lets nothing through stays distinct from
    // having no clip.
    clipped_ = true;
}

void CairoRaster::ResetClip() {
    clipped_ = false;
    clip_.clear();
}

uint32_t CairoRaster::ReadPixel(int x, int y) { return detail::ReadPixel(surface_, x, y); }

result CairoRaster::SavePng(const std::string& filePath) {
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, filePath.c_str()) == CAIRO_STATUS_SUCCESS ? E_SUCCESS : E_IO;
}

result CairoRaster::FitScale(double scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0)) return E_INVALID_ARG;
    // An unchanged scale keeps the contexts and cached copies alive.
    if (scale_ == scale) return E_SUCCESS;
    cairo_surface_t* fitted = NewScaledSurface(GetWidth(), GetHeight(), scale);
    if (!fitted) return E_OUT_OF_MEMORY;
    // Both sides in logical units: cairo maps each side's device scale.
    cairo_t* cr = cairo_create(fitted);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(fitted);
    // Comes last because the paint above reads surface_, which Replace releases. The failure
    // returns above leave the old surface in place.
    Replace(fitted);
    return E_SUCCESS;
}

std::unique_ptr<RasterSurface> NewPictureSurface(int width, int height, BitmapPixelFormat format) {
    // cairo hands out zeroed pixels: transparent for ARGB32, black for RGB16_565.
    cairo_format_t cairoFormat = format == BITMAP_PIXEL_FORMAT_RGB565 ? CAIRO_FORMAT_RGB16_565 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* surface = NewImage(cairoFormat, width, height);
    if (!surface) return nullptr;
    return std::make_unique<CairoRaster>(surface);
}

std::unique_ptr<RasterSurface> NewCanvasSurface(int width, int height) {
    cairo_surface_t* surface = NewImage(CAIRO_FORMAT_ARGB32, width, height);
    if (!surface) return nullptr;
    return std::make_unique<CairoRaster>(surface);
}

// ---- helpers for the other desktop units ----------------------------------------------------------

double ScaleOf(cairo_surface_t* surface) {
    double x = 1.0, y = 1.0;
    cairo_surface_get_device_scale(surface, &x, &y);
    // Only the horizontal scale is used; surfaces made here get the same one on both axes. The
    // fallback keeps LogicalSide from dividing by zero.
    return x > 0 ? x : 1.0;
}

cairo_surface_t* NewScaledSurface(int width, int height, double scale) {
    // Rounds to whole device pixels: 101 at 1.25 is 126.25, so 126, and LogicalSide turns 126 back
    // into 101.
    int deviceWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    int deviceHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    // The limit applies to device pixels, so a permitted logical size can still fail at a high
    // scale.
    if (deviceWidth > kMaxSide || deviceHeight > kMaxSide) return nullptr;
    cairo_surface_t* s = NewImage(CAIRO_FORMAT_ARGB32, deviceWidth, deviceHeight);
    if (s) cairo_surface_set_device_scale(s, scale, scale);
    return s;
}

CairoRaster* CairoRasterOf(const Bitmap& bitmap) {
    // Every surface of this backend is a CairoRaster.
    return static_cast<CairoRaster*>(RasterOf(bitmap));
}

// The pointer is borrowed: it lasts until the raster replaces its surface or is destroyed.
cairo_surface_t* SurfaceOf(const Bitmap& bitmap) {
    CairoRaster* raster = CairoRasterOf(bitmap);
    return raster ? raster->Surface() : nullptr;
}

cairo_surface_t* SurfaceOf(const Canvas& canvas) {
    auto* raster = static_cast<CairoRaster*>(RasterOf(canvas));
    return raster ? raster->Surface() : nullptr;
}

result FitBackBuffer(Bitmap& screen, double scale) {
    CairoRaster* raster = CairoRasterOf(screen);
    if (!raster) return E_INVALID_STATE;
    result r = raster->FitScale(scale);
    // Also runs when the scale already matched, since FitScale reports success for that too.
    if (!IsFailed(r)) NotePixelsChanged(screen);
    return r;
}

// With data, the surface draws straight into the caller's memory, which must hold height rows of
// stride bytes and outlive the surface. With null, the pixels move back into memory cairo owns,
// which detaches the bitmap from such a buffer.
result MoveBackBuffer(Bitmap& screen, unsigned char* data, int stride) {
    CairoRaster* raster = CairoRasterOf(screen);
    if (!raster || cairo_image_surface_get_format(raster->Surface()) != CAIRO_FORMAT_ARGB32) return E_INVALID_STATE;
    cairo_surface_t* old = raster->Surface();
    int width = cairo_image_surface_get_width(old), height = cairo_image_surface_get_height(old);
    cairo_surface_t* moved = data ? cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride)
                                  : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(moved) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(moved);
        return E_OUT_OF_MEMORY;
    }
    double scale = ScaleOf(old);
    // A new surface starts at scale 1; without this the raster would take device pixels for
    // logical ones.
    cairo_surface_set_device_scale(moved, scale, scale);
    cairo_surface_flush(old);
    const unsigned char* from = cairo_image_surface_get_data(old);
    unsigned char* to = cairo_image_surface_get_data(moved);
    int fromStride = cairo_image_surface_get_stride(old), toStride = cairo_image_surface_get_stride(moved);
    // Row by row because the strides may differ: 10 pixels are 40 bytes, yet rows may start 64
    // bytes apart in the target.
    for (int y = 0; y < height; y++)
        std::memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride,
                    static_cast<size_t>(width) * 4);
    // Tells cairo that the pixels were written behind its back.
    cairo_surface_mark_dirty(moved);
    // Only now may the old surface go, as the copy was reading its memory.
    raster->Replace(moved);
    return E_SUCCESS;
}

bool IsFullyOpaque(cairo_surface_t* surface) {
    cairo_format_t format = cairo_image_surface_get_format(surface);
    // These formats store no alpha, so no scan is needed. Other formats except ARGB32 count as not
    // opaque.
    if (format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_RGB16_565 || format == CAIRO_FORMAT_RGB30) return true;
    if (format != CAIRO_FORMAT_ARGB32) return false;
    cairo_surface_flush(surface);
    return AllAlphaOpaque(surface);
}

// Ownership of a non-null surface passes in whatever the result: a refused one is destroyed here,
// so the caller must not release it again.
result AdoptSurface(Bitmap& bitmap, cairo_surface_t* surface) {
    if (!surface) return E_INVALID_ARG;
    // Only the two formats FormatOf can tell apart are accepted; it would report any other as
    // ARGB8888.
    bool usable = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                  cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
                  (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ||
                   cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB16_565);
    if (!usable) {
        cairo_surface_destroy(surface);
        return E_INVALID_ARG;
    }
    AdoptRaster(bitmap, std::make_unique<CairoRaster>(surface));
    return E_SUCCESS;
}

// For code that has written to the surface directly: stale copies are dropped before the change is
// announced.
void MarkBitmapChanged(Bitmap& bitmap) {
    if (CairoRaster* raster = CairoRasterOf(bitmap)) {
        raster->Invalidate();
        NotePixelsChanged(bitmap);
    }
}

// Coordinates are device pixels, not logical ones. The colour comes back unpremultiplied, and 0
// for a point outside is indistinguishable from a transparent pixel.
uint32_t ReadPixel(cairo_surface_t* surface, int x, int y) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    cairo_surface_flush(surface);
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface);
    switch (cairo_image_surface_get_format(surface)) {
    case CAIRO_FORMAT_ARGB32:
        return Unpremultiply(reinterpret_cast<const uint32_t*>(row)[x]);
    case CAIRO_FORMAT_RGB24:
        // The top byte of an RGB24 pixel is undefined, so it is replaced with full alpha.
        return 0xFF000000u | (reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu);
    case CAIRO_FORMAT_RGB16_565:
        return Expand565(reinterpret_cast<const uint16_t*>(row)[x]);
    case CAIRO_FORMAT_A8:
        // Alpha-only pixels read as black with that alpha: 0x80 gives 0x80000000.
        return static_cast<uint32_t>(row[x]) << 24;
    default:
        return 0;
    }
}

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
