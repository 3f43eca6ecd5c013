// Host::Graphics colour constants, Bitmap on a cairo image surface, and the surface helpers that other
// backends use to reach a bitmap's pixels.

#include "graphics/GraphicsInternal.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/FrameRecorder.h"  // Required for: DrawRecordedFrameNow
#include "graphics/OutputScale.h"

namespace Host {
namespace Graphics {

const Color Color::COLOR_WHITE(255, 255, 255);
const Color Color::COLOR_BLACK(0, 0, 0);
const Color Color::COLOR_RED(255, 0, 0);
const Color Color::COLOR_GREEN(0, 255, 0);
const Color Color::COLOR_BLUE(0, 0, 255);

namespace detail {

namespace {

// Ties a surface back to the BitmapData that owns it, so a canvas drawing into a bitmap can tell it
// that its pixels changed.
const cairo_user_data_key_t kOwnerKey = {};

// ANDs a whole row together, so one test per row is enough: a top byte of 0xFF survives only if
// each alpha in the row is 0xFF, while alphas 0xFF and 0x80 leave 0x80. It reads the memory
// directly as 32-bit pixels, so the caller checks the format and flushes first.
bool AllAlphaOpaque(cairo_surface_t* surface) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint32_t all = 0xFF000000u;
        for (int x = 0; x < width; x++) all &= row[x];
        if ((all & 0xFF000000u) != 0xFF000000u) return false;
    }
    return true;
}

// Undoes cairo's premultiplied alpha, rounding to nearest by adding a / 2. With a = 128, a stored
// channel of 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0 has to return early, as it would
// divide by zero.
uint32_t Unpremultiply(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    auto channel = [a](uint32_t c) { return (c * 255 + a / 2) / a; };
    return (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
}

// The logical side for a surface side: device pixels over the device scale, whole.
int LogicalSide(int devicePixels, double scale) {
    // Three device pixels at scale 2 give lround(1.5) = 2. The floor of 1 keeps a tiny surface at
    // a high scale from reporting a side of 0.
    return std::max(1, static_cast<int>(std::lround(devicePixels / scale)));
}

}  // namespace

// Takes over the caller's reference to an image surface. The logical size is worked out here once;
// ReplaceSurface does not recompute it.
BitmapData::BitmapData(cairo_surface_t* adopted) : surface(adopted) {
    cairo_surface_set_user_data(surface, &kOwnerKey, this, nullptr);
    double scale = ScaleOf(surface);
    width = LogicalSide(cairo_image_surface_get_width(surface), scale);
    height = LogicalSide(cairo_image_surface_get_height(surface), scale);
}

// The recorded frame is drawn before linesPending is tested, so the test sees the state the replay
// leaves. Code here that reads or copies the pixels calls this first.
void BitmapData::FinishDrawing() {
    DrawRecordedFrameNow();
    if (linesPending) StrokePendingLines(*linesPending);
}

// Takes ownership of the replacement, which must have the same logical size because width and
// height stay as they are. Callers finish drawing before they copy the pixels across: anything
// first drawn by the call below lands on the old surface and is missing from the new one.
void BitmapData::ReplaceSurface(cairo_surface_t* replacement) {
    FinishDrawing();
    Invalidate();
    // Someone else may still hold a reference to the old surface, and OwnerOf must not lead from
    // it to this object any more.
    cairo_surface_set_user_data(surface, &kOwnerKey, nullptr, nullptr);
    cairo_surface_destroy(surface);
    surface = replacement;
    cairo_surface_set_user_data(surface, &kOwnerKey, this, nullptr);
}

// Reads the x scale alone, since the surfaces scaled in this code get the same value on both axes.
// The result is above zero, so callers can divide by it.
double ScaleOf(cairo_surface_t* surface) {
    double x = 1.0, y = 1.0;
    cairo_surface_get_device_scale(surface, &x, &y);
    return x > 0 ? x : 1.0;
}

cairo_surface_t* NewScaledSurface(int width, int height, double scale) {
    int deviceWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    int deviceHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    // A side over the limit and a failed allocation both come back as null; FitBackBuffer reports
    // either as out of memory.
    if (deviceWidth > kMaxSide || deviceHeight > kMaxSide) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, deviceWidth, deviceHeight);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_set_device_scale(s, scale, scale);
    return s;
}

result FitBackBuffer(Bitmap& screen, double scale) {
    BitmapData* data = screen.GetData();
    if (!data) return E_INVALID_STATE;
    // Written as a negation so that NaN is refused too.
    if (!(scale > 0)) return E_INVALID_ARG;
    if (ScaleOf(data->surface) == scale) return E_SUCCESS;
    data->FinishDrawing();
    cairo_surface_t* fitted = NewScaledSurface(data->width, data->height, scale);
    if (!fitted) return E_OUT_OF_MEMORY;
    // Both sides in logical units: cairo maps each side's device scale.
    cairo_t* cr = cairo_create(fitted);
    cairo_set_source_surface(cr, data->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(fitted);
    data->ReplaceSurface(fitted);
    return E_SUCCESS;
}

// A failure to grow the back buffer (out of memory) leaves it drawing at the scale it has.
void FitToOutputScale(Bitmap& screen) { FitBackBuffer(screen, GetOutputScale()); }

// Moves the pixels into the caller's memory, or into memory cairo allocates when data is null.
// Cairo neither copies nor frees the caller's block, so it must hold stride * height bytes, with
// height in device pixels, and outlive the surface.
result MoveBackBuffer(Bitmap& screen, unsigned char* data, int stride) {
    BitmapData* bitmap = screen.GetData();
    if (!bitmap || cairo_image_surface_get_format(bitmap->surface) != CAIRO_FORMAT_ARGB32) return E_INVALID_STATE;
    bitmap->FinishDrawing();
    cairo_surface_t* old = bitmap->surface;
    int width = cairo_image_surface_get_width(old), height = cairo_image_surface_get_height(old);
    cairo_surface_t* moved = data ? cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride)
                                  : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // A stride cairo does not accept also ends here, as an error surface.
    if (cairo_surface_status(moved) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(moved);
        return E_OUT_OF_MEMORY;
    }
    double scale = ScaleOf(old);
    cairo_surface_set_device_scale(moved, scale, scale);
    cairo_surface_flush(old);
    const unsigned char* from = cairo_image_surface_get_data(old);
    unsigned char* to = cairo_image_surface_get_data(moved);
    int fromStride = cairo_image_surface_get_stride(old), toStride = cairo_image_surface_get_stride(moved);
    // Goes row by row because the two strides may differ; only the width * 4 bytes of pixels are
    // copied, not the padding.
    for (int y = 0; y < height; y++)
        std::memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride,
                    static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(moved);
    bitmap->ReplaceSurface(moved);
    return E_SUCCESS;
}

BitmapData::~BitmapData() {
    Invalidate();
    // A canvas may still hold the surface; it must no longer find us through it.
    cairo_surface_set_user_data(surface, &kOwnerKey, nullptr, nullptr);
    cairo_surface_destroy(surface);
}

// Everything derived from the pixels goes at once: a new stamp for those who compare PixelStampOf,
// opacity back to -1 (unknown), and the widened and scaled copies freed. Pointers to those copies
// are dead afterwards.
void BitmapData::Invalidate() {
    DrawRecordedFrameNow();
    stamp = NewPictureStamp();
    opacity = -1;
    if (wideCopy) {
        cairo_surface_destroy(wideCopy);
        wideCopy = nullptr;
    }
    for (ScaledCopy& copy : scaledCopies) cairo_surface_destroy(copy.surface);
    scaledCopies.clear();
}

// The scan runs once and its answer is kept until the next Invalidate, so pixels written without
// one leave it stale.
bool BitmapData::IsOpaque() {
    if (opacity < 0) opacity = IsFullyOpaque(surface) ? 1 : 0;
    return opacity == 1;
}

// Formats without alpha are opaque by definition and ARGB32 is scanned; others, such as A8, count
// as not opaque.
bool IsFullyOpaque(cairo_surface_t* surface) {
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_RGB16_565 || format == CAIRO_FORMAT_RGB30) return true;
    if (format != CAIRO_FORMAT_ARGB32) return false;
    cairo_surface_flush(surface);
    return AllAlphaOpaque(surface);
}

// Null for a surface that no BitmapData holds, including one its bitmap has since replaced or
// released.
BitmapData* OwnerOf(cairo_surface_t* surface) {
    return static_cast<BitmapData*>(cairo_surface_get_user_data(surface, &kOwnerKey));
}

// The surface is borrowed: it stays the bitmap's, and may go when the bitmap is destroyed or its
// surface is replaced. After writing to its pixels directly, call MarkBitmapChanged.
cairo_surface_t* SurfaceOf(const Bitmap& bitmap) {
    BitmapData* data = bitmap.GetData();
    if (!data) return nullptr;
    data->FinishDrawing();
    return data->surface;
}

// Consumes the surface on success and on refusal alike, so the caller must not destroy it
// afterwards. Any data the bitmap already had is deleted.
result AdoptSurface(Bitmap& bitmap, cairo_surface_t* surface) {
    if (!surface) return E_INVALID_ARG;
    bool usable = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                  cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
                  (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ||
                   cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB16_565);
    if (!usable) {
        cairo_surface_destroy(surface);
        return E_INVALID_ARG;
    }
    bitmap.SetData(new BitmapData(surface));
    return E_SUCCESS;
}

void MarkBitmapChanged(Bitmap& bitmap) {
    if (BitmapData* data = bitmap.GetData()) {
        data->FinishDrawing();
        data->Invalidate();
    }
}

// Takes x and y in device pixels, whatever the device scale, and returns ARGB that is not
// premultiplied. A position outside gives 0, which looks the same as a transparent pixel.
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
        // The top byte of an RGB24 pixel is undefined in cairo, so alpha is set to 255 here.
        return 0xFF000000u | (reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu);
    case CAIRO_FORMAT_RGB16_565:
        return Expand565(reinterpret_cast<const uint16_t*>(row)[x]);
    case CAIRO_FORMAT_A8:
        return static_cast<uint32_t>(row[x]) << 24;
    default:
        return 0;
    }
}

}  // namespace detail

// ---- Bitmap ---------------------------------------------------------------------------------------

Bitmap::Bitmap() = default;

Bitmap::~Bitmap() { delete data_; }

// Works once per bitmap; a second call fails and leaves the existing pixels alone. No device scale
// is set, so logical and device sizes start out equal.
result Bitmap::Construct(int width, int height, BitmapPixelFormat format) {
    if (data_) return E_INVALID_STATE;
    if (width <= 0 || height <= 0 || width > detail::kMaxSide || height > detail::kMaxSide) return E_INVALID_ARG;
    cairo_format_t cairoFormat;
    if (format == BITMAP_PIXEL_FORMAT_ARGB8888)
        cairoFormat = CAIRO_FORMAT_ARGB32;
    else if (format == BITMAP_PIXEL_FORMAT_RGB565)
        cairoFormat = CAIRO_FORMAT_RGB16_565;
    else
        return E_INVALID_ARG;
    // cairo hands out zeroed pixels: transparent for ARGB32, black for RGB16_565.
    cairo_surface_t* surface = cairo_image_surface_create(cairoFormat, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return E_OUT_OF_MEMORY;
    }
    return detail::AdoptSurface(*this, surface);
}

int Bitmap::GetWidth() const { return data_ ? data_->width : 0; }

int Bitmap::GetHeight() const { return data_ ? data_->height : 0; }

// BITMAP_PIXEL_FORMAT_MIN is the answer before Construct has succeeded.
BitmapPixelFormat Bitmap::GetPixelFormat() const {
    if (!data_) return BITMAP_PIXEL_FORMAT_MIN;
    return cairo_image_surface_get_format(data_->surface) == CAIRO_FORMAT_RGB16_565 ? BITMAP_PIXEL_FORMAT_RGB565
                                                                                   : BITMAP_PIXEL_FORMAT_ARGB8888;
}

uint32_t Bitmap::GetPixel(int x, int y) const {
    if (!data_) return 0;
    data_->FinishDrawing();
    return detail::ReadPixel(data_->surface, x, y);
}

// Writes device pixels, so a bitmap at scale 2 gives an image twice as wide as GetWidth says.
result Bitmap::SaveAsPng(const std::string& filePath) const {
    if (!data_) return E_INVALID_STATE;
    data_->FinishDrawing();
    return cairo_surface_write_to_png(data_->surface, filePath.c_str()) == CAIRO_STATUS_SUCCESS ? E_SUCCESS : E_IO;
}

uint64_t detail::PixelStampOf(const Bitmap& bitmap) { return bitmap.GetData() ? bitmap.GetData()->stamp : 0; }

// Takes ownership of data. The equality test keeps it from deleting the very object it is about to
// store.
void Bitmap::SetData(detail::BitmapData* data) {
    if (data == data_) return;
    delete data_;
    data_ = data;
}

}  // namespace Graphics
}  // namespace Host
