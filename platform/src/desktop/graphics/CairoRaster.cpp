// PLATFORM: DESKTOP (cairo). The drawing operations of a surface: fills, pictures at natural size (a row
// copy for opaque pictures, OVER otherwise), scaled pictures through a per-picture cache of scaled
// copies, outlined text through a cache of text pictures, and batches of lines. Coordinates are
// logical; a target with a device scale (the back buffer at the output scale) gets lines and text drawn
// at its full resolution, and pictures from pixels at its scale: a picture of the matching density as
// it is, any other through a cached copy made at that scale.
// DEPENDS: cairo (fonts through its toy font face and fontconfig: DejaVu Sans), pixman (cairo's own
// compositor, called directly for whole-pixel blends).

#include "graphics/GraphicsInternal.h"

#include <cairo.h>
#include <pixman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/OutputScale.h"  // Required for: DensityForScale

namespace Host {
namespace Graphics {
namespace detail {

namespace {

const char* const kFontFamily = "DejaVu Sans";

cairo_format_t FormatOf(cairo_surface_t* s) { return cairo_image_surface_get_format(s); }
int WidthOf(cairo_surface_t* s) { return cairo_image_surface_get_width(s); }
int HeightOf(cairo_surface_t* s) { return cairo_image_surface_get_height(s); }

// Scales that differ by less than this draw pixel for pixel.
constexpr double kSameScale = 1e-6;
bool SameScale(double a, double b) { return std::fabs(a - b) < kSameScale; }

// The device pixel of a logical coordinate at scale.
int DeviceCoord(double scale, int v) { return scale == 1.0 ? v : static_cast<int>(std::lround(v * scale)); }

int DeviceSide(int logical, double scale) { return std::max(1, static_cast<int>(std::lround(logical * scale))); }

void SetSourceColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.GetRed() / 255.0, c.GetGreen() / 255.0, c.GetBlue() / 255.0, c.GetAlpha() / 255.0);
}

// Opaque pixels can be copied byte for byte when both sides store them the same way (an opaque ARGB32
// pixel is also a valid RGB24 pixel).
bool CanCopyRows(cairo_format_t to, cairo_format_t from) {
    if (from == CAIRO_FORMAT_ARGB32) return to == CAIRO_FORMAT_ARGB32 || to == CAIRO_FORMAT_RGB24;
    return from == CAIRO_FORMAT_RGB16_565 && to == CAIRO_FORMAT_RGB16_565;
}

// Cuts the device rectangle [left, right) x [top, bottom) to the surface's pixels.
void CutToSurface(cairo_surface_t* surface, int& left, int& top, int& right, int& bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, WidthOf(surface));
    bottom = std::min(bottom, HeightOf(surface));
}

// Copies src with its top-left at device pixel (x, y) of dst, cut to the bounds [left, right) x
// [top, bottom) of dst.
void CopyRowsWithin(cairo_surface_t* dst, cairo_surface_t* src, int x, int y, int left, int top, int right,
                    int bottom) {
    CutToSurface(dst, left, top, right, bottom);
    int dstLeft = std::max(x, left), dstTop = std::max(y, top);
    int width = std::min(x + WidthOf(src), right) - dstLeft;
    int height = std::min(y + HeightOf(src), bottom) - dstTop;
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

// bitmap at a logical width x height, in pixels at scale.
cairo_surface_t* MakeScaled(cairo_surface_t* source, int sourceWidth, int sourceHeight, int width, int height,
                            double scale) {
    cairo_surface_t* scaled = NewScaledSurface(width, height, scale);
    if (!scaled) return nullptr;
    // Both sides in logical units; cairo maps each side's device scale.
    cairo_t* cr = cairo_create(scaled);
    cairo_scale(cr, static_cast<double>(width) / sourceWidth, static_cast<double>(height) / sourceHeight);
    cairo_set_source_surface(cr, source, 0, 0);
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

// The first item that match accepts, moved to the front of items (most recently used first); null
// when there is none.
template <typename Item, typename Match>
Item* FindRecent(std::vector<Item>& items, const Match& match) {
    auto found = std::find_if(items.begin(), items.end(), match);
    if (found == items.end()) return nullptr;
    std::rotate(items.begin(), found, found + 1);
    return &items.front();
}

// ---- fonts and text pictures ----------------------------------------------------------------------

// A face at one style and pixel size, with its ascent; made on first use and kept (the program uses a
// handful). Released at exit, so that leak checkers see nothing left behind.
struct SizedFont {
    int style = 0;
    int size = 0;
    cairo_scaled_font_t* font = nullptr;  // owned
    double ascent = 0.0;
};

constexpr size_t kMaxFonts = 8;

struct FontCache {
    std::vector<SizedFont> fonts;  // most recently used first
    ~FontCache() {
        for (SizedFont& f : fonts) cairo_scaled_font_destroy(f.font);
    }
};

cairo_scaled_font_t* NewFont(int style, int size) {
    cairo_font_slant_t slant = (style & FONT_STYLE_ITALIC) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL;
    cairo_font_weight_t weight = (style & FONT_STYLE_BOLD) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL;
    cairo_font_face_t* face = cairo_toy_font_face_create(kFontFamily, slant, weight);
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, size, size);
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
    return font;
}

const SizedFont* FontFor(int style, int size) {
    static FontCache cache;
    std::vector<SizedFont>& fonts = cache.fonts;
    if (const SizedFont* known = FindRecent(fonts, [&](const SizedFont& f) { return f.style == style && f.size == size; }))
        return known;
    SizedFont made;
    made.font = NewFont(style, size);
    if (!made.font) return nullptr;
    made.style = style;
    made.size = size;
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(made.font, &extents);
    made.ascent = extents.ascent;
    if (fonts.size() >= kMaxFonts) {
        cairo_scaled_font_destroy(fonts.back().font);
        fonts.pop_back();
    }
    fonts.insert(fonts.begin(), made);
    return &fonts.front();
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

// The same ring from the glyphs' coverage drawn once: the eight shifted runs go through one mask that
// adds their coverage with saturation, which does not depend on the order of the additions, and onto
// a transparent picture black through a mask leaves just that mask as alpha. So summing eight shifted
// copies of one run's coverage gives the same pixels for a fraction of the glyphs. Only when the
// shift is whole device pixels (the glyphs land on rounded device positions); false otherwise, or when
// out of memory, and nothing is drawn.
// into[i] = min(255, into[i] + from[i]) for n bytes.
void AddSaturated(uint8_t* into, const uint8_t* from, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(into + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i), _mm_adds_epu8(a, b));
    }
#endif
    for (; i < n; i++) {
        const int v = into[i] + from[i];
        into[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

// into[i] = alpha[i] << 24 for n pixels: black of that coverage, premultiplied.
void WidenToAlpha(uint32_t* into, const uint8_t* alpha, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        const __m128i low = _mm_unpacklo_epi8(zero, a), high = _mm_unpackhi_epi8(zero, a);
        __m128i* to = reinterpret_cast<__m128i*>(into + i);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(zero, low));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(zero, low));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(zero, high));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(zero, high));
    }
#endif
    for (; i < n; i++) into[i] = static_cast<uint32_t>(alpha[i]) << 24;
}

bool ShowOutlineFromCoverage(cairo_surface_t* surface, int left, int top, const cairo_scaled_font_t* font,
                             const cairo_glyph_t* glyphs, int count, int fontSize) {
    const double scale = ScaleOf(surface);
    const double shift = (fontSize >= 36 ? 2 : 1) * scale;
    const int step = static_cast<int>(std::lround(shift));
    if (step != shift || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return false;
    const int width = WidthOf(surface), height = HeightOf(surface);
    // The run's coverage with step columns either side and room to read whole blocks of 16, so that
    // every shifted row is read in one piece.
    const int span = (width + 15) & ~15;
    cairo_surface_t* coverage = cairo_image_surface_create(CAIRO_FORMAT_A8, span + 2 * step, height);
    if (cairo_surface_status(coverage) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(coverage);
        return false;
    }
    cairo_surface_set_device_scale(coverage, scale, scale);
    cairo_surface_set_device_offset(coverage, step, 0);
    cairo_t* cr = cairo_create(coverage);
    cairo_translate(cr, -left, -top);
    cairo_set_scaled_font(cr, const_cast<cairo_scaled_font_t*>(font));
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_show_glyphs(cr, glyphs, count);
    cairo_destroy(cr);
    cairo_surface_flush(coverage);
    if (cairo_surface_status(coverage) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(coverage);
        return false;
    }
    const unsigned char* cov = cairo_image_surface_get_data(coverage);
    const int covStride = cairo_image_surface_get_stride(coverage);
    cairo_surface_flush(surface);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int outStride = cairo_image_surface_get_stride(surface);
    static const int kDirections[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::vector<uint8_t> sum(static_cast<size_t>(span));
    for (int y = 0; y < height; y++) {
        std::fill(sum.begin(), sum.end(), 0);
        for (const auto& d : kDirections) {
            // Pixel x of the copy shifted by d is pixel x - dx of the run's row y - dy.
            const int sy = y - d[1] * step;
            if (sy < 0 || sy >= height) continue;
            AddSaturated(sum.data(), cov + static_cast<size_t>(sy) * covStride + step - d[0] * step, span);
        }
        // Black through the summed coverage onto transparent pixels: alpha is the coverage itself.
        WidenToAlpha(reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * outStride), sum.data(), width);
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_destroy(coverage);
    return true;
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
cairo_surface_t* RenderText(const SizedFont& font, const Color& color, const std::string& utf8, double scale,
                            TextRing ring, int& left, int& top) {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    double baseline = std::round(font.ascent);
    if (cairo_scaled_font_text_to_glyphs(font.font, 0, baseline, utf8.c_str(), static_cast<int>(utf8.size()),
                                         &glyphs, &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_text_extents_t ext;
    cairo_scaled_font_glyph_extents(font.font, glyphs, count, &ext);
    const int margin = (font.size >= 36 ? 2 : 1) + 1;
    left = static_cast<int>(std::floor(ext.x_bearing)) - margin;
    top = static_cast<int>(std::floor(baseline + ext.y_bearing)) - margin;
    int right = static_cast<int>(std::ceil(ext.x_bearing + ext.width)) + margin;
    int bottom = static_cast<int>(std::ceil(baseline + ext.y_bearing + ext.height)) + margin;
    cairo_surface_t* surface = NewScaledSurface(std::max(1, right - left), std::max(1, bottom - top), scale);
    if (!surface) {
        cairo_glyph_free(glyphs);
        return nullptr;
    }
    const bool ringDrawn =
        ring == TextRing::kFromCoverage && ShowOutlineFromCoverage(surface, left, top, font.font, glyphs, count, font.size);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -left, -top);
    cairo_set_scaled_font(cr, font.font);
    if (!ringDrawn) ShowOutline(cr, glyphs, count, font.size);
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

// The cached picture of the text in that font and colour at scale, made when missing (the least
// recently used one goes when the cache is full).
const TextImage* TextImageFor(const std::string& utf8, int style, int size, const Color& color, double scale) {
    std::vector<TextImage>& images = TextImages();
    const uint32_t argb = color.GetArgb();
    if (const TextImage* known = FindRecent(images, [&](const TextImage& image) {
            return image.argb == argb && image.size == size && image.style == style &&
                   SameScale(image.scale, scale) && image.text == utf8;
        }))
        return known;
    const SizedFont* font = FontFor(style, size);
    if (!font) return nullptr;
    TextImage image;
    image.surface = RenderText(*font, color, utf8, scale, TextRing::kFromCoverage, image.left, image.top);
    if (!image.surface) return nullptr;
    image.scale = scale;
    image.text = utf8;
    image.style = style;
    image.size = size;
    image.argb = argb;
    if (images.size() >= kMaxTextImages) {
        cairo_surface_destroy(images.back().surface);
        images.pop_back();
    }
    images.insert(images.begin(), image);
    return &images.front();
}

}  // namespace

cairo_surface_t* NewTextPicture(const std::string& utf8, int style, int size, const Color& color, double scale,
                                TextRing ring, int& left, int& top) {
    const SizedFont* font = FontFor(style, size);
    return font ? RenderText(*font, color, utf8, scale, ring, left, top) : nullptr;
}

// ---- clipping -------------------------------------------------------------------------------------

// Runs draw as it is, or under a clip once for each clip rectangle with cr clipped to it (cr's units
// are unitsPerPixel device pixels). For fills and whole-pixel pictures a pixel-aligned clip changes
// nothing inside it; strokes take another way (StrokeClipped).
template <typename Draw>
void CairoRaster::EachClip(cairo_t* cr, double unitsPerPixel, const Draw& draw) {
    if (!clipped_) {
        draw();
        return;
    }
    for (const Rectangle& r : clip_) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, r.x * unitsPerPixel, r.y * unitsPerPixel, r.width * unitsPerPixel,
                        r.height * unitsPerPixel);
        cairo_clip(cr);
        draw();
        cairo_restore(cr);
    }
}

// ---- pictures -------------------------------------------------------------------------------------

// Copies src's rows with its top-left at device pixel (x, y), inside the clip when there is one.
void CairoRaster::CopyRows(cairo_surface_t* src, int x, int y) {
    if (!clipped_) {
        CopyRowsWithin(surface_, src, x, y, 0, 0, WidthOf(surface_), HeightOf(surface_));
        return;
    }
    for (const Rectangle& r : clip_)
        CopyRowsWithin(surface_, src, x, y, r.x, r.y, r.x + r.width, r.y + r.height);
}

// Blends src's device pixels OVER ours with src's top-left at device pixel (x, y).
void CairoRaster::CompositeOver(cairo_surface_t* src, int x, int y) {
    cairo_t* cr = PixelContext();
    const int width = WidthOf(src), height = HeightOf(src);
    if (!clipped_) {
        CompositeOverNow(cr, src, x, y, x, y, x + width, y + height);
        return;
    }
    // The clip rectangles are whole device pixels, as is the picture's place: blending only inside
    // each part shared with the picture is what a clip to it would do, without setting one.
    for (const Rectangle& r : clip_) {
        const int left = std::max(x, r.x), top = std::max(y, r.y);
        const int right = std::min(x + width, r.x + r.width), bottom = std::min(y + height, r.y + r.height);
        if (right > left && bottom > top) CompositeOverNow(cr, src, x, y, left, top, right, bottom);
    }
}

namespace {

// pixman's name for the layout of a cairo image format; 0 for one it is not given here.
pixman_format_code_t PixmanFormatOf(cairo_format_t format) {
    switch (format) {
        case CAIRO_FORMAT_ARGB32: return PIXMAN_a8r8g8b8;
        case CAIRO_FORMAT_RGB24: return PIXMAN_x8r8g8b8;
        case CAIRO_FORMAT_RGB16_565: return PIXMAN_r5g6b5;
        default: return static_cast<pixman_format_code_t>(0);
    }
}

const cairo_user_data_key_t kPixmanImageKey = {};

void UnrefPixmanImage(void* image) { pixman_image_unref(static_cast<pixman_image_t*>(image)); }

// The surface's pixels as a pixman image (not a copy), made once and kept with the surface (an image
// surface keeps its pixels where they are); null when its format has no pixman name here.
pixman_image_t* PixmanImageOf(cairo_surface_t* surface) {
    if (void* known = cairo_surface_get_user_data(surface, &kPixmanImageKey)) return static_cast<pixman_image_t*>(known);
    const pixman_format_code_t format = PixmanFormatOf(FormatOf(surface));
    if (!format) return nullptr;
    pixman_image_t* image = pixman_image_create_bits(format, WidthOf(surface), HeightOf(surface),
                                                     reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
                                                     cairo_image_surface_get_stride(surface));
    if (image && cairo_surface_set_user_data(surface, &kPixmanImageKey, image, UnrefPixmanImage) != CAIRO_STATUS_SUCCESS) {
        pixman_image_unref(image);
        return nullptr;
    }
    return image;
}

// Blends src placed at device pixel (x, y) OVER the part [left, right) x [top, bottom) of dst, as cairo
// would for a whole-pixel placement at natural size; false (nothing drawn) when either surface's format
// has no pixman name here.
bool BlendWithPixman(cairo_surface_t* dst, cairo_surface_t* src, int x, int y, int left, int top, int right,
                     int bottom) {
    cairo_surface_flush(src);
    cairo_surface_flush(dst);
    pixman_image_t* from = PixmanImageOf(src);
    pixman_image_t* to = from ? PixmanImageOf(dst) : nullptr;
    if (!to) return false;
    CutToSurface(dst, left, top, right, bottom);
    if (right > left && bottom > top) {
        pixman_image_composite32(PIXMAN_OP_OVER, from, nullptr, to, left - x, top - y, 0, 0, left, top, right - left,
                                 bottom - top);
        cairo_surface_mark_dirty_rectangle(dst, left, top, right - left, bottom - top);
    }
    return true;
}

}  // namespace

// Blends the part (left, top)-(right, bottom) of the target, in device pixels, from src placed at (x, y).
// A whole-pixel placement at natural size is the composite cairo would hand to pixman: it goes there
// directly, without the path, pattern and clip cairo would set up for it first.
void CairoRaster::CompositeOverNow(cairo_t* cr, cairo_surface_t* src, int x, int y, int left, int top, int right,
                                   int bottom) {
    if (BlendWithPixman(surface_, src, x, y, left, top, right, bottom)) return;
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
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws a ready surface (pixels at our scale) with its top-left at logical (x, y): a row copy when it
// is opaque and stored like ours.
void CairoRaster::Place(cairo_surface_t* src, bool opaque, int x, int y) {
    Invalidate();
    int deviceX = DeviceCoord(scale_, x), deviceY = DeviceCoord(scale_, y);
    if (opaque && CanCopyRows(FormatOf(surface_), FormatOf(src)))
        CopyRows(src, deviceX, deviceY);
    else
        CompositeOver(src, deviceX, deviceY);
}

// The RGB565 picture as opaque ARGB32, made once, so it can be row-copied into 32-bit targets.
cairo_surface_t* CairoRaster::WideCopy() {
    if (wideCopy_) return wideCopy_;
    cairo_surface_t* src = surface_;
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
    wideCopy_ = wide;
    return wide;
}

// The cached copy of the picture at a logical width x height in pixels at scale, made on first use;
// null when out of memory.
const ScaledCopy* CairoRaster::ScaledCopyAt(int width, int height, double scale) {
    auto& copies = scaledCopies_;
    const int deviceWidth = DeviceSide(width, scale), deviceHeight = DeviceSide(height, scale);
    if (const ScaledCopy* known = FindRecent(copies, [&](const ScaledCopy& c) {
            return c.width == deviceWidth && c.height == deviceHeight && SameScale(ScaleOf(c.surface), scale);
        }))
        return known;
    cairo_surface_t* surface = MakeScaled(surface_, GetWidth(), GetHeight(), width, height, scale);
    if (!surface) return nullptr;
    if (copies.size() >= kMaxScaledCopies) {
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
void CairoRaster::FitDensity(double scale) {
    if (!decodeDensity) return;
    int wanted = DensityForScale(scale);
    if (wanted == wantedDensity) return;
    wantedDensity = wanted;
    cairo_surface_t* surface = decodeDensity(wanted);
    if (!surface) return;
    double density = ScaleOf(surface);
    bool sameSize = std::lround(WidthOf(surface) / density) == GetWidth() &&
                    std::lround(HeightOf(surface) / density) == GetHeight();
    if (!sameSize || FormatOf(surface) != FormatOf(surface_)) {
        cairo_surface_destroy(surface);
        return;
    }
    Replace(surface);
}

// The surface to draw for this picture at natural size onto a target at scale, with whether it is
// opaque: its own pixels when their scale is the target's (widened for 32-bit targets), else a cached
// copy at the target's scale. Null when out of memory.
cairo_surface_t* CairoRaster::DrawableAt(double scale, cairo_format_t targetFormat, bool& opaque) {
    FitDensity(scale);
    if (!SameScale(scale_, scale)) {
        const ScaledCopy* copy = ScaledCopyAt(GetWidth(), GetHeight(), scale);
        if (!copy) return nullptr;
        opaque = copy->opaque;
        return copy->surface;
    }
    opaque = IsOpaque();
    if (FormatOf(surface_) == CAIRO_FORMAT_RGB16_565 && targetFormat != CAIRO_FORMAT_RGB16_565) {
        if (cairo_surface_t* wide = WideCopy()) return wide;
    }
    return surface_;
}

// ---- the operations -------------------------------------------------------------------------------

// An opaque colour is its own premultiplied ARGB32 pixel (nothing to round): written straight into
// each clip rectangle, as cairo would write it. False for anything else, which cairo then fills.
bool CairoRaster::FillOpaqueNow(const Color& color) {
    if (color.GetAlpha() != 255 || FormatOf(surface_) != CAIRO_FORMAT_ARGB32) return false;
    cairo_surface_flush(surface_);
    uint32_t* bits = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
    const int stride = cairo_image_surface_get_stride(surface_) / 4;
    auto fill = [&](int left, int top, int right, int bottom) {
        CutToSurface(surface_, left, top, right, bottom);
        if (right <= left || bottom <= top) return;
        pixman_fill(bits, stride, 32, left, top, right - left, bottom - top, color.GetArgb());
        cairo_surface_mark_dirty_rectangle(surface_, left, top, right - left, bottom - top);
    };
    if (!clipped_) {
        fill(0, 0, WidthOf(surface_), HeightOf(surface_));
    } else {
        for (const Rectangle& r : clip_) fill(r.x, r.y, r.x + r.width, r.y + r.height);
    }
    return true;
}

void CairoRaster::Fill(const Color& color) {
    Invalidate();
    if (FillOpaqueNow(color)) return;
    cairo_t* cr = LogicalContext();
    EachClip(cr, 1.0 / scale_, [&] {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        SetSourceColor(cr, color);
        cairo_paint(cr);
        cairo_restore(cr);
    });
}

result CairoRaster::DrawPicture(RasterSurface& picture, const Point& at) {
    auto& source = static_cast<CairoRaster&>(picture);
    bool opaque = false;
    cairo_surface_t* drawable = source.DrawableAt(scale_, FormatOf(surface_), opaque);
    if (!drawable) return E_OUT_OF_MEMORY;
    Place(drawable, opaque, at.x, at.y);
    return E_SUCCESS;
}

result CairoRaster::DrawPictureScaled(RasterSurface& picture, const Rectangle& rect) {
    auto& source = static_cast<CairoRaster&>(picture);
    source.FitDensity(scale_);
    const ScaledCopy* copy = source.ScaledCopyAt(rect.width, rect.height, scale_);
    if (!copy) return E_OUT_OF_MEMORY;
    Place(copy->surface, copy->opaque, rect.x, rect.y);
    return E_SUCCESS;
}

namespace {

void AddLinePath(cairo_t* cr, const std::vector<Line>& lines, double offset) {
    for (size_t i = 0; i < lines.size(); i++) {
        const Line& line = lines[i];
        bool continues = i > 0 && lines[i - 1].to.x == line.from.x && lines[i - 1].to.y == line.from.y;
        if (!continues) cairo_move_to(cr, line.from.x + offset, line.from.y + offset);
        cairo_line_to(cr, line.to.x + offset, line.to.y + offset);
    }
}

void StrokePath(cairo_t* cr, const std::vector<Line>& lines, int width, const Color& color) {
    AddLinePath(cr, lines, LineOffset(width));
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetSourceColor(cr, color);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The device pixels the stroke of the lines can touch on a surface of deviceWidth x deviceHeight at
// scale, as [left, right) x [top, bottom).
struct DeviceBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

DeviceBox StrokeBox(cairo_t* cr, const std::vector<Line>& lines, int width, double scale, int deviceWidth,
                    int deviceHeight) {
    cairo_save(cr);
    cairo_new_path(cr);
    AddLinePath(cr, lines, LineOffset(width));
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    cairo_new_path(cr);
    cairo_restore(cr);
    // A margin well past the stroke's extents: the edge of the copy it is drawn on must not cut it
    // (cairo would shade the stroke near that edge as it does near a clip).
    const int margin = 2 + 2 * static_cast<int>(std::ceil(scale));
    DeviceBox box;
    box.left = std::max(0, static_cast<int>(std::floor(x1 * scale)) - margin);
    box.top = std::max(0, static_cast<int>(std::floor(y1 * scale)) - margin);
    box.right = std::min(deviceWidth, static_cast<int>(std::ceil(x2 * scale)) + margin);
    box.bottom = std::min(deviceHeight, static_cast<int>(std::ceil(y2 * scale)) + margin);
    return box;
}

}  // namespace

void CairoRaster::StrokeLines(const std::vector<Line>& lines, int width, const Color& color) {
    if (lines.empty()) return;
    Invalidate();
    cairo_t* cr = LogicalContext();
    if (!clipped_) {
        StrokePath(cr, lines, width, color);
        return;
    }
    StrokeClipped(cr, lines, width, color);
}

// cairo cuts a stroke against a clip that does not hold all of it, which shades its edges a little
// differently from the same stroke drawn whole. So the stroke is drawn whole onto a copy of the pixels
// it can touch, and only the clipped parts of that copy come back.
void CairoRaster::StrokeClipped(cairo_t* cr, const std::vector<Line>& lines, int width, const Color& color) {
    const DeviceBox box = StrokeBox(cr, lines, width, scale_, WidthOf(surface_), HeightOf(surface_));
    if (box.Empty()) return;
    bool touchesClip = false;
    for (const Rectangle& r : clip_)
        touchesClip |= r.x < box.right && r.x + r.width > box.left && r.y < box.bottom && r.y + r.height > box.top;
    if (!touchesClip) return;
    cairo_surface_t* scratch =
        cairo_image_surface_create(FormatOf(surface_), box.right - box.left, box.bottom - box.top);
    if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(scratch);
        return;
    }
    // Whole device pixels of offset: the stroke lands on the copy's pixels exactly as on ours.
    CopyRowsWithin(scratch, surface_, -box.left, -box.top, 0, 0, WidthOf(scratch), HeightOf(scratch));
    cairo_surface_set_device_scale(scratch, scale_, scale_);
    cairo_surface_set_device_offset(scratch, -box.left, -box.top);
    cairo_t* scratchCr = cairo_create(scratch);
    StrokePath(scratchCr, lines, width, color);
    cairo_destroy(scratchCr);
    cairo_surface_set_device_offset(scratch, 0, 0);
    CopyRows(scratch, box.left, box.top);
    cairo_surface_destroy(scratch);
}

// The text's picture (made now if need be, for the draw that follows) is exactly what it changes.
bool CairoRaster::MeasureText(const std::string& utf8, int fontStyle, int fontSize, const Color& color,
                              Rectangle& reach) {
    const TextImage* image = TextImageFor(utf8, fontStyle, fontSize, color, scale_);
    if (!image) return false;
    reach = Rectangle(image->left, image->top, static_cast<int>(std::ceil(WidthOf(image->surface) / scale_)),
                      static_cast<int>(std::ceil(HeightOf(image->surface) / scale_)));
    return true;
}

result CairoRaster::DrawText(const Point& at, const std::string& utf8, int fontStyle, int fontSize,
                             const Color& color) {
    const TextImage* image = TextImageFor(utf8, fontStyle, fontSize, color, scale_);
    if (!image) return E_FAILURE;
    Place(image->surface, false, at.x + image->left, at.y + image->top);
    return E_SUCCESS;
}

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
