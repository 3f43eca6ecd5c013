// PLATFORM: WEB (canvas 2D). Host::Graphics::Canvas: pictures at natural size and scaled (both drawn
// from a device-size copy, so each draw is one blit), outlined text in the loaded DejaVu Sans Bold
// ("HostSans"), lines in the current width and colour.
// DEPENDS: emscripten (EM_JS), graphics/Surfaces.js.
// LIMITATIONS: the text's look follows the browser's rasteriser, not cairo's, so glyph edges differ
// slightly from the desktop build's; plain and bold styles both draw with the bold face.

#include "graphics/GraphicsInternal.h"

#include <emscripten.h>

#include <string>

#include "graphics/OutputScale.h"

namespace Host {
namespace Graphics {

namespace detail {

// The last argument makes the surface opaque, where an ARGB8888 bitmap asks for a transparent one.
// A result of 0 means no surface was made.
EM_JS(int, js_canvas_create, (int width, int height, double scale), {
    return Module.hostSurfaces.create(width, height, scale, true);
});
// References are counted on the page: a canvas drawing on a bitmap shares that bitmap's surface,
// and each holder gives back exactly one.
EM_JS(void, js_canvas_ref, (int id), { Module.hostSurfaces.ref(id); });
EM_JS(void, js_canvas_unref, (int id), { Module.hostSurfaces.unref(id); });
EM_JS(void, js_canvas_draw_bitmap, (int dst, int src, int x, int y, int w, int h), {
    Module.hostSurfaces.drawBitmap(dst, src, x, y, w, h);
});
// A wasm integer reaches JavaScript signed, so opaque white, 0xFFFFFFFF, arrives as -1; the
// unsigned shift by 0 turns it back into 4294967295.
EM_JS(int, js_canvas_draw_text, (int dst, int x, int y, const char* text, int style, int size, unsigned argb), {
    return Module.hostSurfaces.drawText(dst, x, y, UTF8ToString(text), style, size, argb >>> 0) ? 1 : 0;
});
EM_JS(void, js_canvas_draw_line, (int dst, int x1, int y1, int x2, int y2, int width, unsigned argb), {
    Module.hostSurfaces.drawLine(dst, x1, y1, x2, y2, width, argb >>> 0);
});
EM_JS(void, js_canvas_clear, (int dst, unsigned argb), { Module.hostSurfaces.clear(dst, argb >>> 0); });

/// A canvas's backend state: one reference to the surface it draws into and the drawing settings.
struct CanvasData {
    // Takes over a reference the caller already holds and adds none, because the destructor
    // releases one.
    CanvasData(int surfaceId, int w, int h) : surface(surfaceId), width(w), height(h) {}
    ~CanvasData() { js_canvas_unref(surface); }
    // A copy would release the same reference a second time.
    CanvasData(const CanvasData&) = delete;
    CanvasData& operator=(const CanvasData&) = delete;

    int surface;
    int width;
    int height;
    int fontStyle = FONT_STYLE_PLAIN | FONT_STYLE_BOLD;
    int fontSize = 24;
    Color foreground = Color::COLOR_WHITE;
    int lineWidth = 1;
};

// The new canvas draws straight into the bitmap's pixels and belongs to the caller. An empty
// bitmap has surface 0 and gives null, with E_INVALID_ARG as the last result.
Canvas* NewCanvasOnBitmap(Bitmap& target) {
    int surface = SurfaceOf(target);
    if (!surface) {
        SetLastResult(E_INVALID_ARG);
        return nullptr;
    }
    // Without this extra reference, deleting the canvas would release the one the bitmap itself
    // holds.
    js_canvas_ref(surface);
    auto* canvas = new Canvas();
    canvas->SetData(new CanvasData(surface, target.GetWidth(), target.GetHeight()));
    SetLastResult(E_SUCCESS);
    return canvas;
}

}  // namespace detail

// ---- Canvas ---------------------------------------------------------------------------------------

Canvas::Canvas() = default;

Canvas::~Canvas() { delete data_; }

void Canvas::SetData(detail::CanvasData* data) {
    // Handing in the pointer already held must do nothing, or the state would be deleted and then
    // kept.
    if (data == data_) return;
    delete data_;
    data_ = data;
}

result Canvas::Construct() { return Construct(Rectangle(0, 0, detail::kFormWidth, detail::kFormHeight)); }

// Only the size of bounds is used; its x and y are ignored. A canvas that already has a surface,
// including one from NewCanvasOnBitmap, is refused.
result Canvas::Construct(const Rectangle& bounds) {
    if (data_) return E_INVALID_STATE;
    if (bounds.width <= 0 || bounds.height <= 0 || bounds.width > detail::kMaxSide || bounds.height > detail::kMaxSide)
        return E_INVALID_ARG;
    // The scale affects only the page's storage: at scale 2, a canvas of 100 by 50 still reports
    // 100 by 50.
    int surface = detail::js_canvas_create(bounds.width, bounds.height, detail::GetOutputScale());
    if (!surface) return E_OUT_OF_MEMORY;
    // The reference that came with creation passes to the state here, so no js_canvas_ref is
    // needed.
    data_ = new detail::CanvasData(surface, bounds.width, bounds.height);
    return E_SUCCESS;
}

result Canvas::DrawBitmap(const Point& point, const Bitmap& bitmap) {
    if (!data_) return E_INVALID_STATE;
    detail::BitmapData* source = bitmap.GetData();
    // Handles are compared because a canvas made on a bitmap shares its surface; drawing that
    // bitmap onto itself is refused.
    if (!source || source->surface == data_->surface) return E_INVALID_ARG;
    detail::js_canvas_draw_bitmap(data_->surface, source->surface, point.x, point.y, source->width, source->height);
    return E_SUCCESS;
}

result Canvas::DrawBitmap(const Rectangle& rect, const Bitmap& bitmap) {
    if (!data_) return E_INVALID_STATE;
    detail::BitmapData* source = bitmap.GetData();
    if (!source || source->surface == data_->surface) return E_INVALID_ARG;
    // A zero or negative size is an error, not an empty draw. The position is not checked and may
    // be negative.
    if (rect.width <= 0 || rect.height <= 0 || rect.width > detail::kMaxSide || rect.height > detail::kMaxSide)
        return E_INVALID_ARG;
    detail::js_canvas_draw_bitmap(data_->surface, source->surface, rect.x, rect.y, rect.width, rect.height);
    return E_SUCCESS;
}

result Canvas::DrawText(const Point& point, const String& text) {
    if (!data_) return E_INVALID_STATE;
    std::string utf8 = text.ToUtf8();
    // Nothing to draw counts as success and saves the call to the page.
    if (utf8.empty()) return E_SUCCESS;
    bool drawn = detail::js_canvas_draw_text(data_->surface, point.x, point.y, utf8.c_str(), data_->fontStyle,
                                             data_->fontSize, data_->foreground.GetArgb());
    return drawn ? E_SUCCESS : E_FAILURE;
}

result Canvas::DrawLine(const Point& from, const Point& to) {
    if (!data_) return E_INVALID_STATE;
    detail::js_canvas_draw_line(data_->surface, from.x, from.y, to.x, to.y, data_->lineWidth,
                                data_->foreground.GetArgb());
    return E_SUCCESS;
}

result Canvas::SetFont(const Font& font) {
    if (!data_) return E_INVALID_STATE;
    // Checked before either field is set, so a refused font leaves the previous one in force.
    if (font.GetSize() <= 0 || font.GetStyle() == 0) return E_INVALID_ARG;
    data_->fontStyle = font.GetStyle();
    data_->fontSize = font.GetSize();
    return E_SUCCESS;
}

void Canvas::SetForegroundColor(const Color& color) {
    // Before Construct the colour is dropped without an error, and the getter goes on answering
    // white.
    if (data_) data_->foreground = color;
}

Color Canvas::GetForegroundColor() const { return data_ ? data_->foreground : Color::COLOR_WHITE; }

result Canvas::SetLineWidth(int width) {
    if (!data_) return E_INVALID_STATE;
    if (width <= 0) return E_INVALID_ARG;
    data_->lineWidth = width;
    return E_SUCCESS;
}

int Canvas::GetLineWidth() const { return data_ ? data_->lineWidth : 1; }

result Canvas::Clear(const Color& color) {
    if (!data_) return E_INVALID_STATE;
    // Uses the colour passed in; the foreground colour is neither read nor changed.
    detail::js_canvas_clear(data_->surface, color.GetArgb());
    return E_SUCCESS;
}

int Canvas::GetWidth() const { return data_ ? data_->width : 0; }

int Canvas::GetHeight() const { return data_ ? data_->height : 0; }

uint32_t Canvas::GetPixel(int x, int y) const {
    // The false skips the 5-6-5 rounding, so on an RGB565 bitmap's surface this can differ from
    // the bitmap's own GetPixel.
    return data_ ? detail::ReadSurfacePixel(data_->surface, x, y, false) : 0;
}

result Canvas::SaveAsPng(const std::string& filePath) const {
    if (!data_) return E_INVALID_STATE;
    return detail::SaveSurfacePng(data_->surface, filePath);
}

}  // namespace Graphics
}  // namespace Host
