// PLATFORM: WEB (canvas 2D). The surfaces under Host::Graphics: handles to page surfaces, each operation
// one call into graphics/Surfaces.js: pictures at natural size and scaled (both drawn from a
// device-size copy, so each draw is one blit), outlined text in the loaded DejaVu Sans Bold
// ("HostSans"), batches of lines, fills, clipping, reading back.
// DEPENDS: emscripten (EM_JS), graphics/Surfaces.js.
// LIMITATIONS: the text's look follows the browser's rasteriser, not cairo's, so glyph edges differ
// slightly from the desktop build's; plain and bold styles both draw with the bold face. GetPixel and
// SaveAsPng read the surface back from the page (slow, meant for tests); an RGB565 bitmap is stored
// at 8 bits per channel and only its read-back pixels are quantised.

#include "graphics/GraphicsInternal.h"

#include <emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/OutputScale.h"  // Required for: GetOutputScale

namespace Host {
namespace Graphics {
namespace detail {

namespace {

EM_JS(int, js_surface_create, (int width, int height, double scale, int opaque), {
    return Module.hostSurfaces.create(width, height, scale, !!opaque);
});
EM_JS(void, js_surface_unref, (int id), { Module.hostSurfaces.unref(id); });
EM_JS(void, js_surface_rescale, (int id, double scale), { Module.hostSurfaces.rescale(id, scale); });
EM_JS(void, js_surface_clear, (int dst, unsigned argb), { Module.hostSurfaces.clear(dst, argb >>> 0); });
EM_JS(void, js_surface_draw_bitmap, (int dst, int src, int x, int y, int w, int h), {
    Module.hostSurfaces.drawBitmap(dst, src, x, y, w, h);
});
EM_JS(int, js_surface_draw_text, (int dst, int x, int y, const char* text, int style, int size, unsigned argb), {
    return Module.hostSurfaces.drawText(dst, x, y, UTF8ToString(text), style, size, argb >>> 0) ? 1 : 0;
});
EM_JS(void, js_surface_stroke_lines, (int dst, const int* ends, int count, int width, unsigned argb), {
    Module.hostSurfaces.strokeLines(dst, HEAP32.subarray(ends >> 2, (ends >> 2) + count * 4), width, argb >>> 0);
});
EM_JS(void, js_surface_set_clip, (int dst, const int* rects, int count), {
    Module.hostSurfaces.setClip(dst, HEAP32.subarray(rects >> 2, (rects >> 2) + count * 4));
});
EM_JS(void, js_surface_reset_clip, (int dst), { Module.hostSurfaces.setClip(dst, null); });
EM_JS(unsigned, js_surface_read_pixel, (int id, int x, int y), { return Module.hostSurfaces.readPixel(id, x, y); });
EM_JS(int, js_surface_save_png, (int id, const char* path), {
    return Module.hostSurfaces.savePng(id, UTF8ToString(path)) ? 1 : 0;
});

static_assert(sizeof(Rectangle) == 4 * sizeof(int), "clip rectangles are handed on as plain ints");

// The 5-6-5 value a 16-bit picture would hold, expanded back to 8 bits per channel.
uint32_t Quantize565(uint32_t argb) { return Expand565(Pack565(argb)); }

// A surface on the page. Owns one reference to its page surface.
class PageSurface final : public RasterSurface {
public:
    // rgb565: read back as 5-6-5 would hold it. followsOutput: stored at the output scale and following
    // it (bitmaps and canvases the program makes); decoded pictures keep the density they came in.
    PageSurface(int id, int width, int height, bool rgb565, bool followsOutput)
        : RasterSurface(width, height, rgb565 ? BITMAP_PIXEL_FORMAT_RGB565 : BITMAP_PIXEL_FORMAT_ARGB8888),
          id_(id),
          followsOutput_(followsOutput) {}
    ~PageSurface() override { js_surface_unref(id_); }

    int Id() const { return id_; }

    void Fill(const Color& color) override { js_surface_clear(id_, color.GetArgb()); }

    result DrawPicture(RasterSurface& picture, const Point& at) override {
        return DrawPictureScaled(picture, Rectangle(at.x, at.y, picture.GetWidth(), picture.GetHeight()));
    }

    // One blit from a copy of the picture at the rectangle's device size.
    result DrawPictureScaled(RasterSurface& picture, const Rectangle& rect) override {
        int source = static_cast<PageSurface&>(picture).id_;
        js_surface_draw_bitmap(id_, source, rect.x, rect.y, rect.width, rect.height);
        return E_SUCCESS;
    }

    void StrokeLines(const std::vector<Line>& lines, int width, const Color& color) override {
        if (!lines.empty())
            js_surface_stroke_lines(id_, &lines.front().from.x, static_cast<int>(lines.size()), width, color.GetArgb());
    }

    result DrawText(const Point& at, const std::string& utf8, int fontStyle, int fontSize,
                    const Color& color) override {
        bool drawn = js_surface_draw_text(id_, at.x, at.y, utf8.c_str(), fontStyle, fontSize, color.GetArgb());
        return drawn ? E_SUCCESS : E_FAILURE;
    }

    void SetClip(const std::vector<Rectangle>& deviceRects) override {
        const int* rects = deviceRects.empty() ? nullptr : &deviceRects.front().x;
        js_surface_set_clip(id_, rects, static_cast<int>(deviceRects.size()));
    }

    void ResetClip() override { js_surface_reset_clip(id_); }

    uint32_t ReadPixel(int x, int y) override {
        uint32_t p = js_surface_read_pixel(id_, x, y);
        return GetFormat() == BITMAP_PIXEL_FORMAT_RGB565 && p ? Quantize565(p) : p;
    }

    result SavePng(const std::string& filePath) override {
        return js_surface_save_png(id_, filePath.c_str()) ? E_SUCCESS : E_IO;
    }

    // A no-op for decoded pictures, which keep their density.
    result FitScale(double scale) override {
        if (!(scale > 0)) return E_INVALID_ARG;
        if (followsOutput_) js_surface_rescale(id_, scale);
        return E_SUCCESS;
    }

private:
    int id_;
    bool followsOutput_;
};

}  // namespace

std::unique_ptr<RasterSurface> NewPictureSurface(int width, int height, BitmapPixelFormat format) {
    bool rgb565 = format == BITMAP_PIXEL_FORMAT_RGB565;
    // Transparent for ARGB, black for RGB565, as on the desktop.
    int id = js_surface_create(width, height, GetOutputScale(), rgb565 ? 1 : 0);
    if (!id) return nullptr;
    return std::make_unique<PageSurface>(id, width, height, rgb565, true);
}

std::unique_ptr<RasterSurface> NewCanvasSurface(int width, int height) {
    int id = js_surface_create(width, height, GetOutputScale(), 1);
    if (!id) return nullptr;
    return std::make_unique<PageSurface>(id, width, height, false, true);
}

int SurfaceOf(const Bitmap& bitmap) {
    // Every surface of this backend is a PageSurface.
    auto* surface = static_cast<PageSurface*>(RasterOf(bitmap));
    return surface ? surface->Id() : 0;
}

void AdoptSurface(Bitmap& bitmap, int surfaceId, int width, int height, bool rgb565, bool followsOutput) {
    AdoptRaster(bitmap, std::make_unique<PageSurface>(surfaceId, width, height, rgb565, followsOutput));
}

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
