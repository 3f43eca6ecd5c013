// PLATFORM: WEB. Host::Graphics colour constants and Bitmap on a canvas-2D page surface.
// DEPENDS: emscripten (EM_JS), graphics/Surfaces.js.
// LIMITATIONS: GetPixel and SaveAsPng read the surface back from the page (slow, meant for tests);
// an RGB565 bitmap is stored at 8 bits per channel and only its read-back pixels are quantised.

#include "graphics/GraphicsInternal.h"

#include <emscripten.h>

#include "graphics/OutputScale.h"

namespace Host {
namespace Graphics {

const Color Color::COLOR_WHITE(255, 255, 255);
const Color Color::COLOR_BLACK(0, 0, 0);
const Color Color::COLOR_RED(255, 0, 0);
const Color Color::COLOR_GREEN(0, 255, 0);
const Color Color::COLOR_BLUE(0, 0, 255);

namespace detail {

EM_JS(int, js_surface_create, (int width, int height, double scale, int opaque), {
    return Module.hostSurfaces.create(width, height, scale, !!opaque);
});
EM_JS(void, js_surface_unref, (int id), { Module.hostSurfaces.unref(id); });
EM_JS(void, js_surface_rescale, (int id, double scale), { Module.hostSurfaces.rescale(id, scale); });
EM_JS(unsigned, js_surface_read_pixel, (int id, int x, int y), { return Module.hostSurfaces.readPixel(id, x, y); });
EM_JS(int, js_surface_save_png, (int id, const char* path), {
    return Module.hostSurfaces.savePng(id, UTF8ToString(path)) ? 1 : 0;
});

namespace {

// The 5-6-5 value a 16-bit picture would hold, expanded back to 8 bits per channel.
uint32_t Quantize565(uint32_t argb) { return Expand565(Pack565(argb)); }

}  // namespace

BitmapData::BitmapData(int surfaceId, int w, int h, bool rgb565Format, bool followsOutputScale)
    : surface(surfaceId), width(w), height(h), rgb565(rgb565Format), followsOutput(followsOutputScale) {}

BitmapData::~BitmapData() { js_surface_unref(surface); }

int SurfaceOf(const Bitmap& bitmap) {
    BitmapData* data = bitmap.GetData();
    return data ? data->surface : 0;
}

// A no-op for decoded pictures, which keep their density.
void FitToOutputScale(Bitmap& bitmap) {
    BitmapData* data = bitmap.GetData();
    if (data && data->followsOutput) js_surface_rescale(data->surface, GetOutputScale());
}

void AdoptSurface(Bitmap& bitmap, int surfaceId, int width, int height, bool rgb565, bool followsOutput) {
    bitmap.SetData(new BitmapData(surfaceId, width, height, rgb565, followsOutput));
}

uint32_t ReadSurfacePixel(int surface, int x, int y, bool rgb565) {
    uint32_t p = js_surface_read_pixel(surface, x, y);
    return rgb565 && p ? Quantize565(p) : p;
}

result SaveSurfacePng(int surface, const std::string& path) {
    return js_surface_save_png(surface, path.c_str()) ? E_SUCCESS : E_IO;
}

}  // namespace detail

// ---- Bitmap ---------------------------------------------------------------------------------------

Bitmap::Bitmap() = default;

Bitmap::~Bitmap() { delete data_; }

result Bitmap::Construct(int width, int height, BitmapPixelFormat format) {
    if (data_) return E_INVALID_STATE;
    if (width <= 0 || height <= 0 || width > detail::kMaxSide || height > detail::kMaxSide) return E_INVALID_ARG;
    if (format != BITMAP_PIXEL_FORMAT_ARGB8888 && format != BITMAP_PIXEL_FORMAT_RGB565) return E_INVALID_ARG;
    bool rgb565 = format == BITMAP_PIXEL_FORMAT_RGB565;
    // Transparent for ARGB, black for RGB565, as on the desktop.
    int surface = detail::js_surface_create(width, height, detail::GetOutputScale(), rgb565 ? 1 : 0);
    if (!surface) return E_OUT_OF_MEMORY;
    detail::AdoptSurface(*this, surface, width, height, rgb565, true);
    return E_SUCCESS;
}

int Bitmap::GetWidth() const { return data_ ? data_->width : 0; }

int Bitmap::GetHeight() const { return data_ ? data_->height : 0; }

BitmapPixelFormat Bitmap::GetPixelFormat() const {
    if (!data_) return BITMAP_PIXEL_FORMAT_MIN;
    return data_->rgb565 ? BITMAP_PIXEL_FORMAT_RGB565 : BITMAP_PIXEL_FORMAT_ARGB8888;
}

uint32_t Bitmap::GetPixel(int x, int y) const {
    return data_ ? detail::ReadSurfacePixel(data_->surface, x, y, data_->rgb565) : 0;
}

result Bitmap::SaveAsPng(const std::string& filePath) const {
    if (!data_) return E_INVALID_STATE;
    return detail::SaveSurfacePng(data_->surface, filePath);
}

void Bitmap::SetData(detail::BitmapData* data) {
    if (data == data_) return;
    delete data_;
    data_ = data;
}

}  // namespace Graphics
}  // namespace Host
