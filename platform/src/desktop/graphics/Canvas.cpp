// Host::Graphics::Canvas on cairo: bitmaps at natural size (a row copy for opaque pictures, OVER
// otherwise), scaled bitmaps through a per-bitmap cache of scaled copies, outlined text, and lines.
// Coordinates are logical; a target with a device scale (the back buffer at the output scale) gets
// lines and text drawn at its full resolution, and pictures from pixels at its scale: a picture of the
// matching density as it is, any other through a cached copy made at that scale.
// A canvas on the application's screen records its frame (graphics/FrameRecorder.h) and draws it when
// it goes, clipped to what changed since the last frame; this file replays the records.

#include "graphics/GraphicsInternal.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/FrameRecorder.h"  // Required for: FrameRecorder, FrameReplayer
#include "graphics/OutputScale.h"    // Required for: GetOutputScale, DensityForScale

namespace Host {
namespace Graphics {

namespace detail {

/// A canvas's backend state: the surface it draws into, its context and the drawing settings.
struct CanvasData {
    explicit CanvasData(cairo_surface_t* adopted)
        : surface(adopted), cr(cairo_create(adopted)), scale(ScaleOf(adopted)) {
        if (scale == 1.0) {
            pixels = cairo_surface_reference(surface);
            pixelCr = cairo_reference(cr);
        } else {
            pixels = cairo_image_surface_create_for_data(
                cairo_image_surface_get_data(surface), cairo_image_surface_get_format(surface),
                cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                cairo_image_surface_get_stride(surface));
            pixelCr = cairo_create(pixels);
        }
    }
    ~CanvasData() {
        // A recorded frame is drawn now, while everything it draws with is still here.
        if (recorder) recorder->Finish();
        recorder.reset();
        replayer.reset();
        StrokePendingLines(*this);
        if (font) cairo_scaled_font_destroy(font);
        cairo_destroy(pixelCr);
        cairo_surface_destroy(pixels);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CanvasData(const CanvasData&) = delete;
    CanvasData& operator=(const CanvasData&) = delete;

    cairo_surface_t* surface;  // one reference, owned
    cairo_t* cr;               // works in logical units
    double scale;              // device pixels per logical pixel
    // The same pixels with no device scale, for placing ready pictures pixel for pixel (the surface and
    // context above when the scale is 1).
    cairo_surface_t* pixels;
    cairo_t* pixelCr;
    int fontStyle = FONT_STYLE_PLAIN | FONT_STYLE_BOLD;
    int fontSize = 24;
    cairo_scaled_font_t* font = nullptr;  // made for fontStyle/fontSize on first text
    double fontAscent = 0.0;
    Color foreground = Color::COLOR_WHITE;
    int lineWidth = 1;
    // Lines drawn in a row in the same colour and width go into one path, stroked at once before
    // anything else touches the pixels: a stroke costs about as much as a short line's rasterising.
    bool linesPending = false;
    Color linesColor;
    int linesWidth = 1;
    Point linesEnd;  // where the last pending line ended
    // A frame of the screen on record, and what replays it here (null for other canvases).
    std::unique_ptr<FrameReplayer> replayer;
    std::unique_ptr<FrameRecorder> recorder;
    // While a record is replayed clipped: the device rectangles it may touch.
    const std::vector<DeviceRect>* clip = nullptr;
    /// True while drawing calls are to be recorded rather than drawn.
    bool Records() const { return recorder && recorder->IsDeferring(); }
};

void StrokePendingLines(CanvasData& canvas) {
    if (!canvas.linesPending) return;
    canvas.linesPending = false;
    if (BitmapData* owner = OwnerOf(canvas.surface)) {
        if (owner->linesPending == &canvas) owner->linesPending = nullptr;
    }
    cairo_t* cr = canvas.cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, canvas.linesWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const Color& c = canvas.linesColor;
    cairo_set_source_rgba(cr, c.GetRed() / 255.0, c.GetGreen() / 255.0, c.GetBlue() / 255.0, c.GetAlpha() / 255.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

namespace {

const char* const kFontFamily = "DejaVu Sans";

cairo_format_t FormatOf(cairo_surface_t* s) { return cairo_image_surface_get_format(s); }
int WidthOf(cairo_surface_t* s) { return cairo_image_surface_get_width(s); }
int HeightOf(cairo_surface_t* s) { return cairo_image_surface_get_height(s); }

// Scales that differ by less than this draw pixel for pixel.
constexpr double kSameScale = 1e-6;
bool SameScale(double a, double b) { return std::fabs(a - b) < kSameScale; }

// The device pixel of a logical coordinate on a canvas.
int DeviceCoord(const CanvasData& canvas, int v) {
    return canvas.scale == 1.0 ? v : static_cast<int>(std::lround(v * canvas.scale));
}

int DeviceSide(int logical, double scale) { return std::max(1, static_cast<int>(std::lround(logical * scale))); }

void SetSourceColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.GetRed() / 255.0, c.GetGreen() / 255.0, c.GetBlue() / 255.0, c.GetAlpha() / 255.0);
}

// Whatever the target bitmap remembered about its pixels is stale once we draw into it; lines
// still pending go down first, so that what follows lands on them.
void NoteTargetChanged(CanvasData& canvas) {
    StrokePendingLines(canvas);
    if (BitmapData* owner = OwnerOf(canvas.surface)) {
        owner->FinishDrawing();  // another canvas's lines on the same pixels
        owner->Invalidate();
    }
}

// Opaque pixels can be copied byte for byte when both sides store them the same way (an opaque ARGB32
// pixel is also a valid RGB24 pixel).
bool CanCopyRows(cairo_format_t to, cairo_format_t from) {
    if (from == CAIRO_FORMAT_ARGB32) return to == CAIRO_FORMAT_ARGB32 || to == CAIRO_FORMAT_RGB24;
    return from == CAIRO_FORMAT_RGB16_565 && to == CAIRO_FORMAT_RGB16_565;
}

// Copies src with its top-left at (x, y), cut to the destination's bounds and to within.
void CopyRows(cairo_surface_t* dst, cairo_surface_t* src, int x, int y, const DeviceRect& within) {
    int dstLeft = std::max({x, within.left, 0}), dstTop = std::max({y, within.top, 0});
    int width = std::min({x + WidthOf(src), within.right, WidthOf(dst)}) - dstLeft;
    int height = std::min({y + HeightOf(src), within.bottom, HeightOf(dst)}) - dstTop;
    if (width <= 0 || height <= 0) return;
    int srcLeft = dstLeft - x, srcTop = dstTop - y;
    cairo_surface_flush(src);
    cairo_surface_flush(dst);
    int bytesPerPixel = FormatOf(src) == CAIRO_FORMAT_RGB16_565 ? 2 : 4;
    int srcStride = cairo_image_surface_get_stride(src), dstStride = cairo_image_surface_get_stride(dst);
    const unsigned char* from = cairo_image_surface_get_data(src) + static_cast<size_t>(srcTop) * srcStride +
                                static_cast<size_t>(srcLeft) * bytesPerPixel;
    unsigned char* to = cairo_image_surface_get_data(dst) + static_cast<size_t>(dstTop) * dstStride +
                        static_cast<size_t>(dstLeft) * bytesPerPixel;
    size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    if (srcStride == dstStride && rowBytes == static_cast<size_t>(srcStride)) {
        std::memcpy(to, from, rowBytes * height);
    } else {
        for (int row = 0; row < height; row++)
            std::memcpy(to + static_cast<size_t>(row) * dstStride, from + static_cast<size_t>(row) * srcStride, rowBytes);
    }
    cairo_surface_mark_dirty_rectangle(dst, dstLeft, dstTop, width, height);
}

// Blends src's device pixels OVER the canvas's with src's top-left at device pixel (x, y); only inside
// the canvas's clip rectangles while a record is replayed (whole-pixel boxes, which cairo fills as fast
// as one, where a clip would take its slower general path).
void CompositeOver(CanvasData& canvas, cairo_surface_t* src, int x, int y) {
    cairo_t* cr = canvas.pixelCr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
    // Pattern space is src's logical units: device pixel u of the target is src pixel u - x.
    double srcScale = ScaleOf(src);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, 1.0 / srcScale, 1.0 / srcScale);
    cairo_matrix_translate(&m, -x, -y);
    cairo_pattern_set_matrix(pattern, &m);
    // Whole-pixel placement at natural size: no filtering needed.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    const DeviceRect placed(x, y, x + WidthOf(src), y + HeightOf(src));
    if (!canvas.clip) {
        cairo_rectangle(cr, x, y, WidthOf(src), HeightOf(src));
    } else {
        for (const DeviceRect& r : *canvas.clip) {
            DeviceRect part = Intersection(r, placed);
            if (!part.IsEmpty()) cairo_rectangle(cr, part.left, part.top, part.right - part.left, part.bottom - part.top);
        }
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws a ready surface (pixels at the canvas's scale) with its top-left at logical (x, y): a row
// copy when it is opaque and stored like the target.
void DrawSurfaceAt(CanvasData& canvas, cairo_surface_t* src, bool opaque, int x, int y) {
    NoteTargetChanged(canvas);
    int deviceX = DeviceCoord(canvas, x), deviceY = DeviceCoord(canvas, y);
    if (opaque && CanCopyRows(FormatOf(canvas.surface), FormatOf(src))) {
        if (!canvas.clip) {
            CopyRows(canvas.surface, src, deviceX, deviceY, DeviceRect(0, 0, WidthOf(canvas.surface), HeightOf(canvas.surface)));
        } else {
            for (const DeviceRect& r : *canvas.clip) CopyRows(canvas.surface, src, deviceX, deviceY, r);
        }
    } else {
        CompositeOver(canvas, src, deviceX, deviceY);
    }
}

// The RGB565 picture as opaque ARGB32, made once, so it can be row-copied into 32-bit targets.
cairo_surface_t* WideCopyOf(BitmapData& bitmap) {
    if (bitmap.wideCopy) return bitmap.wideCopy;
    cairo_surface_t* src = bitmap.surface;
    int width = WidthOf(src), height = HeightOf(src);
    cairo_surface_t* wide = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(wide) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(wide);
        return nullptr;
    }
    cairo_surface_flush(src);
    const unsigned char* from = cairo_image_surface_get_data(src);
    unsigned char* to = cairo_image_surface_get_data(wide);
    int srcStride = cairo_image_surface_get_stride(src), dstStride = cairo_image_surface_get_stride(wide);
    for (int y = 0; y < height; y++) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(from + static_cast<size_t>(y) * srcStride);
        uint32_t* out = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * dstStride);
        for (int x = 0; x < width; x++) out[x] = Expand565(in[x]);
    }
    cairo_surface_mark_dirty(wide);
    double scale = ScaleOf(src);
    cairo_surface_set_device_scale(wide, scale, scale);
    bitmap.wideCopy = wide;
    return wide;
}

// bitmap at a logical width x height, in pixels at scale.
cairo_surface_t* MakeScaled(const BitmapData& bitmap, int width, int height, double scale) {
    cairo_surface_t* scaled = NewScaledSurface(width, height, scale);
    if (!scaled) return nullptr;
    // Both sides in logical units; cairo maps each side's device scale.
    cairo_t* cr = cairo_create(scaled);
    cairo_scale(cr, static_cast<double>(width) / bitmap.width, static_cast<double>(height) / bitmap.height);
    cairo_set_source_surface(cr, bitmap.surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // GOOD averages over the covered source pixels when shrinking; PAD keeps the edges at full strength
    // instead of fading them into the transparent outside.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(scaled);
    return scaled;
}

// The cached copy of bitmap at a logical width x height in pixels at scale, made on first use; null
// when out of memory.
const ScaledCopy* ScaledCopyOf(BitmapData& bitmap, int width, int height, double scale) {
    auto& copies = bitmap.scaledCopies;
    const int deviceWidth = DeviceSide(width, scale), deviceHeight = DeviceSide(height, scale);
    auto found = std::find_if(copies.begin(), copies.end(), [&](const ScaledCopy& c) {
        return c.width == deviceWidth && c.height == deviceHeight && SameScale(ScaleOf(c.surface), scale);
    });
    if (found != copies.end()) {
        std::rotate(copies.begin(), found, found + 1);
        return &copies.front();
    }
    cairo_surface_t* surface = MakeScaled(bitmap, width, height, scale);
    if (!surface) return nullptr;
    if (copies.size() >= BitmapData::kMaxScaledCopies) {
        cairo_surface_destroy(copies.back().surface);
        copies.pop_back();
    }
    ScaledCopy copy;
    copy.width = deviceWidth;
    copy.height = deviceHeight;
    copy.surface = surface;
    copy.opaque = IsFullyOpaque(surface);
    copies.insert(copies.begin(), copy);
    return &copies.front();
}

// A decoded picture whose density does not fit the scale is decoded again at the density that does,
// once per change of fitting density (a missing file keeps the pixels it has). Pictures then follow the
// output scale as it changes (a resize, full screen) at the cost of one decode each.
void FitDensity(BitmapData& bitmap, double scale) {
    if (!bitmap.decodeDensity) return;
    int wanted = DensityForScale(scale);
    if (wanted == bitmap.wantedDensity) return;
    bitmap.wantedDensity = wanted;
    cairo_surface_t* surface = bitmap.decodeDensity(wanted);
    if (!surface) return;
    double density = ScaleOf(surface);
    bool sameSize = std::lround(WidthOf(surface) / density) == bitmap.width &&
                    std::lround(HeightOf(surface) / density) == bitmap.height;
    if (!sameSize || FormatOf(surface) != FormatOf(bitmap.surface)) {
        cairo_surface_destroy(surface);
        return;
    }
    bitmap.ReplaceSurface(surface);
}

// The surface to draw for bitmap at natural size onto the canvas, with whether it is opaque: its own
// pixels when their scale is the canvas's (widened for 32-bit targets), else a cached copy at the
// canvas's scale. Null when out of memory.
cairo_surface_t* DrawableFor(BitmapData& bitmap, const CanvasData& canvas, bool& opaque) {
    FitDensity(bitmap, canvas.scale);
    if (!SameScale(ScaleOf(bitmap.surface), canvas.scale)) {
        const ScaledCopy* copy = ScaledCopyOf(bitmap, bitmap.width, bitmap.height, canvas.scale);
        if (!copy) return nullptr;
        opaque = copy->opaque;
        return copy->surface;
    }
    opaque = bitmap.IsOpaque();
    if (FormatOf(bitmap.surface) == CAIRO_FORMAT_RGB16_565 && FormatOf(canvas.surface) != CAIRO_FORMAT_RGB16_565) {
        if (cairo_surface_t* wide = WideCopyOf(bitmap)) return wide;
    }
    return bitmap.surface;
}

cairo_scaled_font_t* FontOf(CanvasData& canvas) {
    if (canvas.font) return canvas.font;
    cairo_font_slant_t slant = (canvas.fontStyle & FONT_STYLE_ITALIC) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL;
    cairo_font_weight_t weight = (canvas.fontStyle & FONT_STYLE_BOLD) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL;
    cairo_font_face_t* face = cairo_toy_font_face_create(kFontFamily, slant, weight);
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, canvas.fontSize, canvas.fontSize);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return nullptr;
    }
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(font, &extents);
    canvas.font = font;
    canvas.fontAscent = extents.ascent;
    return font;
}

// A one-pixel dark ring under the glyphs keeps light text readable on light backgrounds; two pixels
// from size 36 up. The eight shifted copies go to cairo in one call: a call costs more than a glyph.
void ShowOutline(cairo_t* cr, const cairo_glyph_t* glyphs, int count, int fontSize) {
    const int radius = fontSize >= 36 ? 2 : 1;
    static const int kDirections[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::vector<cairo_glyph_t> ring;
    ring.reserve(static_cast<size_t>(count) * 8);
    for (const auto& d : kDirections) {
        for (int i = 0; i < count; i++) {
            cairo_glyph_t g = glyphs[i];
            g.x += d[0] * radius;
            g.y += d[1] * radius;
            ring.push_back(g);
        }
    }
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_show_glyphs(cr, ring.data(), static_cast<int>(ring.size()));
}

// A text drawn once, outline and all, onto a transparent picture of its own. Most texts on screen
// (the score, the results numbers) are the same from frame to frame: they are then composited
// instead of drawn glyph by glyph. OVER is associative, so the result is the same as drawing in place.
struct TextImage {
    std::string text;
    int style = 0;
    int size = 0;
    uint32_t argb = 0;
    double scale = 1.0;                  // device pixels per logical pixel of the picture
    cairo_surface_t* surface = nullptr;  // owned
    int left = 0;                        // where the picture's corner lies from the text's point
    int top = 0;
};

constexpr size_t kMaxTextImages = 32;

// Releases the pictures at exit, so that leak checkers see nothing left behind.
struct TextImageCache {
    std::vector<TextImage> images;
    ~TextImageCache() {
        for (TextImage& image : images) cairo_surface_destroy(image.surface);
    }
};

std::vector<TextImage>& TextImages() {
    static TextImageCache cache;
    return cache.images;
}

// The text as its outline ring and fill, with the text's point at logical (-left, -top) of the picture;
// its pixels at scale, so that the glyphs are rasterised at the target's resolution.
cairo_surface_t* RenderText(cairo_scaled_font_t* font, double ascent, int fontSize, const Color& color,
                            const std::string& utf8, double scale, int& left, int& top) {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    double baseline = std::round(ascent);
    if (cairo_scaled_font_text_to_glyphs(font, 0, baseline, utf8.c_str(), static_cast<int>(utf8.size()), &glyphs,
                                         &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_text_extents_t ext;
    cairo_scaled_font_glyph_extents(font, glyphs, count, &ext);
    const int margin = (fontSize >= 36 ? 2 : 1) + 1;
    left = static_cast<int>(std::floor(ext.x_bearing)) - margin;
    top = static_cast<int>(std::floor(baseline + ext.y_bearing)) - margin;
    int right = static_cast<int>(std::ceil(ext.x_bearing + ext.width)) + margin;
    int bottom = static_cast<int>(std::ceil(baseline + ext.y_bearing + ext.height)) + margin;
    cairo_surface_t* surface = NewScaledSurface(std::max(1, right - left), std::max(1, bottom - top), scale);
    if (!surface) {
        cairo_glyph_free(glyphs);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -left, -top);
    cairo_set_scaled_font(cr, font);
    ShowOutline(cr, glyphs, count, fontSize);
    SetSourceColor(cr, color);
    cairo_show_glyphs(cr, glyphs, count);
    cairo_destroy(cr);
    cairo_glyph_free(glyphs);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// The cached picture of the text in the canvas's font and colour, made when missing (the least
// recently used one goes when the cache is full).
const TextImage* TextImageFor(CanvasData& canvas, const std::string& utf8) {
    std::vector<TextImage>& images = TextImages();
    const uint32_t argb = canvas.foreground.GetArgb();
    for (size_t i = 0; i < images.size(); i++) {
        TextImage& image = images[i];
        if (image.argb == argb && image.size == canvas.fontSize && image.style == canvas.fontStyle &&
            SameScale(image.scale, canvas.scale) && image.text == utf8) {
            std::rotate(images.begin(), images.begin() + static_cast<long>(i), images.begin() + static_cast<long>(i) + 1);
            return &images.front();
        }
    }
    cairo_scaled_font_t* font = FontOf(canvas);
    if (!font) return nullptr;
    TextImage image;
    image.surface = RenderText(font, canvas.fontAscent, canvas.fontSize, canvas.foreground, utf8, canvas.scale,
                               image.left, image.top);
    if (!image.surface) return nullptr;
    image.scale = canvas.scale;
    image.text = utf8;
    image.style = canvas.fontStyle;
    image.size = canvas.fontSize;
    image.argb = argb;
    if (images.size() >= kMaxTextImages) {
        cairo_surface_destroy(images.back().surface);
        images.pop_back();
    }
    images.insert(images.begin(), image);
    return &images.front();
}


// ---- drawing now, and replaying records -------------------------------------------------------------

Color ColorOf(uint32_t argb) {
    return Color(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                 static_cast<uint8_t>(argb >> 24));
}

void FillNow(CanvasData& canvas, const Color& color) {
    NoteTargetChanged(canvas);
    cairo_t* cr = canvas.cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(cr, color);
    cairo_paint(cr);
    cairo_restore(cr);
}

result DrawPictureNow(CanvasData& canvas, BitmapData& source, int x, int y) {
    bool opaque = false;
    cairo_surface_t* drawable = DrawableFor(source, canvas, opaque);
    if (!drawable) return E_OUT_OF_MEMORY;
    DrawSurfaceAt(canvas, drawable, opaque, x, y);
    return E_SUCCESS;
}

result DrawScaledNow(CanvasData& canvas, BitmapData& source, const Rectangle& rect) {
    FitDensity(source, canvas.scale);
    const ScaledCopy* copy = ScaledCopyOf(source, rect.width, rect.height, canvas.scale);
    if (!copy) return E_OUT_OF_MEMORY;
    DrawSurfaceAt(canvas, copy->surface, copy->opaque, rect.x, rect.y);
    return E_SUCCESS;
}

result DrawTextNow(CanvasData& canvas, const Point& point, const std::string& utf8) {
    const TextImage* image = TextImageFor(canvas, utf8);
    if (!image) return E_FAILURE;
    DrawSurfaceAt(canvas, image->surface, false, point.x + image->left, point.y + image->top);
    return E_SUCCESS;
}

void SetFontNow(CanvasData& canvas, int style, int size) {
    if (style == canvas.fontStyle && size == canvas.fontSize) return;
    canvas.fontStyle = style;
    canvas.fontSize = size;
    if (canvas.font) {
        cairo_scaled_font_destroy(canvas.font);
        canvas.font = nullptr;
    }
}

void AddLineNow(CanvasData& c, const Point& from, const Point& to) {
    if (c.linesPending && (c.linesColor != c.foreground || c.linesWidth != c.lineWidth)) StrokePendingLines(c);
    if (!c.linesPending) {
        NoteTargetChanged(c);
        c.linesPending = true;
        c.linesColor = c.foreground;
        c.linesWidth = c.lineWidth;
        if (BitmapData* owner = OwnerOf(c.surface)) owner->linesPending = &c;
    }
    // An odd width centred on a pixel row covers whole pixels only when the path runs through pixel
    // centres; an even width when it runs along pixel edges. A line that starts where the last one
    // ended continues its path, so that a polyline (the aim preview) bends with round joins instead of
    // notches between butt ends, which show at higher output scales.
    double offset = (c.lineWidth % 2) ? 0.5 : 0.0;
    bool continues = cairo_has_current_point(c.cr) && c.linesEnd.x == from.x && c.linesEnd.y == from.y;
    if (!continues) cairo_move_to(c.cr, from.x + offset, from.y + offset);
    cairo_line_to(c.cr, to.x + offset, to.y + offset);
    c.linesEnd = to;
}

// Limits cr to the device rectangles: cr's units are logical, so the rectangles are given in a space
// scaled back to device pixels (cairo rounds to its fixed point, where they land on whole pixels).
void ClipTo(cairo_t* cr, const std::vector<DeviceRect>& rects, double scale) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    if (scale != 1.0) cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    for (const DeviceRect& r : rects) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
}

// Draws a recorded operation into the canvas, as the drawing call that made it would have.
class CanvasReplayer : public FrameReplayer {
public:
    explicit CanvasReplayer(CanvasData& canvas) : canvas_(canvas) {}

    void Replay(const DrawRecord& op, const std::vector<DeviceRect>* clip) override {
        CanvasData& c = canvas_;
        // Pictures and text keep to the rectangles themselves (DrawSurfaceAt); fills and lines are
        // clipped by cairo.
        const bool cairoClip = clip && (op.kind == DrawKind::kFill || op.kind == DrawKind::kLines);
        if (cairoClip) ClipTo(c.cr, *clip, c.scale);
        c.clip = clip;
        Draw(op);
        StrokePendingLines(c);
        c.clip = nullptr;
        if (cairoClip) cairo_restore(c.cr);
    }

    uint64_t TargetStamp() const override {
        BitmapData* owner = OwnerOf(canvas_.surface);
        return owner ? owner->stamp : 0;
    }

private:
    void Draw(const DrawRecord& op) {
        CanvasData& c = canvas_;
        BitmapData* source = op.picture ? op.picture->GetData() : nullptr;
        switch (op.kind) {
            case DrawKind::kFill: FillNow(c, ColorOf(op.argb)); break;
            case DrawKind::kPicture:
                if (source) DrawPictureNow(c, *source, op.place.x, op.place.y);
                break;
            case DrawKind::kScaledPicture:
                if (source) DrawScaledNow(c, *source, op.place);
                break;
            case DrawKind::kText: {
                const int style = c.fontStyle, size = c.fontSize;
                const Color foreground = c.foreground;
                SetFontNow(c, op.fontStyle, op.fontSize);
                c.foreground = ColorOf(op.argb);
                DrawTextNow(c, Point(op.place.x, op.place.y), op.text);
                SetFontNow(c, style, size);
                c.foreground = foreground;
                break;
            }
            case DrawKind::kLines: {
                const Color foreground = c.foreground;
                const int width = c.lineWidth;
                c.foreground = ColorOf(op.argb);
                c.lineWidth = op.lineWidth;
                for (size_t i = 0; i + 1 < op.points.size(); i += 2) AddLineNow(c, op.points[i], op.points[i + 1]);
                c.foreground = foreground;
                c.lineWidth = width;
                break;
            }
        }
    }

    CanvasData& canvas_;
};

// The device rectangle of the canvas's whole surface.
DeviceRect WholeOf(const CanvasData& canvas) { return DeviceRect(0, 0, WidthOf(canvas.surface), HeightOf(canvas.surface)); }

}  // namespace

Canvas* NewCanvasOnBitmap(Bitmap& target) {
    if (!SurfaceOf(target)) {
        SetLastResult(E_INVALID_ARG);
        return nullptr;
    }
    cairo_surface_t* surface = SurfaceOf(target);
    auto* data = new CanvasData(cairo_surface_reference(surface));
    if (cairo_status(data->cr) != CAIRO_STATUS_SUCCESS) {
        delete data;
        SetLastResult(E_OUT_OF_MEMORY);
        return nullptr;
    }
    auto* canvas = new Canvas();
    canvas->SetData(data);
    SetLastResult(E_SUCCESS);
    return canvas;
}

void RecordFrame(Canvas& canvas, const Bitmap& target) {
    CanvasData* data = canvas.GetData();
    if (!data || data->recorder || !DamageTrackingOn() || target.GetData() != OwnerOf(data->surface)) return;
    data->replayer = std::make_unique<CanvasReplayer>(*data);
    data->recorder = std::make_unique<FrameRecorder>(*data->replayer, &target, WidthOf(data->surface),
                                                     HeightOf(data->surface), data->scale);
}

cairo_surface_t* SurfaceOf(const Canvas& canvas) {
    CanvasData* data = canvas.GetData();
    if (!data) return nullptr;
    if (data->recorder) data->recorder->DrawNow();
    StrokePendingLines(*data);
    return data->surface;
}

}  // namespace detail

// ---- Canvas ---------------------------------------------------------------------------------------

Canvas::Canvas() = default;

Canvas::~Canvas() { delete data_; }

void Canvas::SetData(detail::CanvasData* data) {
    if (data == data_) return;
    delete data_;
    data_ = data;
}

result Canvas::Construct() { return Construct(Rectangle(0, 0, detail::kFormWidth, detail::kFormHeight)); }

result Canvas::Construct(const Rectangle& bounds) {
    if (data_) return E_INVALID_STATE;
    if (bounds.width <= 0 || bounds.height <= 0 || bounds.width > detail::kMaxSide || bounds.height > detail::kMaxSide)
        return E_INVALID_ARG;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bounds.width, bounds.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return E_OUT_OF_MEMORY;
    }
    auto* data = new detail::CanvasData(surface);
    if (cairo_status(data->cr) != CAIRO_STATUS_SUCCESS) {
        delete data;
        return E_OUT_OF_MEMORY;
    }
    data_ = data;
    return Clear(Color::COLOR_BLACK);
}

result Canvas::DrawBitmap(const Point& point, const Bitmap& bitmap) {
    if (!data_) return E_INVALID_STATE;
    detail::BitmapData* source = bitmap.GetData();
    if (!source || source->surface == data_->surface) return E_INVALID_ARG;
    if (!data_->Records()) return detail::DrawPictureNow(*data_, *source, point.x, point.y);
    // The picture is made ready for the scale now (its stamp then says which pixels it draws).
    bool opaque = false;
    if (!detail::DrawableFor(*source, *data_, opaque)) return E_OUT_OF_MEMORY;
    detail::DrawRecord op;
    op.kind = detail::DrawKind::kPicture;
    op.picture = &bitmap;
    op.pictureStamp = source->stamp;
    op.place = Rectangle(point.x, point.y, source->width, source->height);
    op.bounds = detail::PictureBounds(op.place, data_->scale);
    data_->recorder->Add(std::move(op));
    return E_SUCCESS;
}

result Canvas::DrawBitmap(const Rectangle& rect, const Bitmap& bitmap) {
    if (!data_) return E_INVALID_STATE;
    detail::BitmapData* source = bitmap.GetData();
    if (!source || source->surface == data_->surface) return E_INVALID_ARG;
    if (rect.width <= 0 || rect.height <= 0 || rect.width > detail::kMaxSide || rect.height > detail::kMaxSide)
        return E_INVALID_ARG;
    if (rect.width == bitmap.GetWidth() && rect.height == bitmap.GetHeight())
        return DrawBitmap(Point(rect.x, rect.y), bitmap);
    if (!data_->Records()) return detail::DrawScaledNow(*data_, *source, rect);
    detail::FitDensity(*source, data_->scale);
    if (!detail::ScaledCopyOf(*source, rect.width, rect.height, data_->scale)) return E_OUT_OF_MEMORY;
    detail::DrawRecord op;
    op.kind = detail::DrawKind::kScaledPicture;
    op.picture = &bitmap;
    op.pictureStamp = source->stamp;
    op.place = rect;
    op.bounds = detail::PictureBounds(rect, data_->scale);
    data_->recorder->Add(std::move(op));
    return E_SUCCESS;
}

result Canvas::DrawText(const Point& point, const String& text) {
    if (!data_) return E_INVALID_STATE;
    std::string utf8 = text.ToUtf8();
    if (utf8.empty()) return E_SUCCESS;
    if (!data_->Records()) return detail::DrawTextNow(*data_, point, utf8);
    // Made now, so that a text that cannot be drawn fails here; its picture says how far it reaches.
    const detail::TextImage* image = detail::TextImageFor(*data_, utf8);
    if (!image) return E_FAILURE;
    const double scale = data_->scale;
    const Rectangle reach(point.x + image->left, point.y + image->top,
                          static_cast<int>(std::ceil(detail::WidthOf(image->surface) / scale)),
                          static_cast<int>(std::ceil(detail::HeightOf(image->surface) / scale)));
    detail::DrawRecord op;
    op.kind = detail::DrawKind::kText;
    op.argb = data_->foreground.GetArgb();
    op.fontStyle = data_->fontStyle;
    op.fontSize = data_->fontSize;
    op.place = Rectangle(point.x, point.y, 0, 0);
    op.bounds = detail::PictureBounds(reach, scale);
    op.text = std::move(utf8);
    data_->recorder->Add(std::move(op));
    return E_SUCCESS;
}

result Canvas::DrawLine(const Point& from, const Point& to) {
    if (!data_) return E_INVALID_STATE;
    if (data_->Records())
        data_->recorder->AddLine(from, to, data_->lineWidth, data_->foreground.GetArgb());
    else
        detail::AddLineNow(*data_, from, to);
    return E_SUCCESS;
}

result Canvas::SetFont(const Font& font) {
    if (!data_) return E_INVALID_STATE;
    if (font.GetSize() <= 0 || font.GetStyle() == 0) return E_INVALID_ARG;
    detail::SetFontNow(*data_, font.GetStyle(), font.GetSize());
    return E_SUCCESS;
}

void Canvas::SetForegroundColor(const Color& color) {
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
    if (!data_->Records()) {
        detail::FillNow(*data_, color);
        return E_SUCCESS;
    }
    detail::DrawRecord op;
    op.kind = detail::DrawKind::kFill;
    op.argb = color.GetArgb();
    op.bounds = detail::WholeOf(*data_);
    data_->recorder->Add(std::move(op));
    return E_SUCCESS;
}

int Canvas::GetWidth() const {
    return data_ ? static_cast<int>(std::lround(detail::WidthOf(data_->surface) / data_->scale)) : 0;
}

int Canvas::GetHeight() const {
    return data_ ? static_cast<int>(std::lround(detail::HeightOf(data_->surface) / data_->scale)) : 0;
}

uint32_t Canvas::GetPixel(int x, int y) const {
    if (!data_) return 0;
    if (data_->recorder) data_->recorder->DrawNow();
    detail::StrokePendingLines(*data_);
    return detail::ReadPixel(data_->surface, x, y);
}

result Canvas::SaveAsPng(const std::string& filePath) const {
    if (!data_) return E_INVALID_STATE;
    if (data_->recorder) data_->recorder->DrawNow();
    detail::StrokePendingLines(*data_);
    cairo_surface_flush(data_->surface);
    return cairo_surface_write_to_png(data_->surface, filePath.c_str()) == CAIRO_STATUS_SUCCESS ? E_SUCCESS : E_IO;
}

}  // namespace Graphics
}  // namespace Host
