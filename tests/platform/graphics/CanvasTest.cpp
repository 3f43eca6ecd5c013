// Canvas and Bitmap on cairo: pixels read back after each kind of draw. Tolerances are per channel.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "Host/Graphics.h"
#include "PixelSupport.h"
#include "graphics/GraphicsInternal.h"

using namespace Host;
using namespace Host::Graphics;
using pixels::Near;

// fontconfig keeps, for the life of the process, the font patterns cairo resolves faces with; under
// the leak checker (SWISHMO_SANITIZE builds) that one-time cache is not a fault of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Pixels are packed with alpha in the top byte, then red, green and blue, so 0xFF0000FF is the
// same opaque blue as Color(0, 0, 255).
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kBlack = 0xFF000000;
const Color kBlueColor(0, 0, 255);

// ---- construction and defaults ---------------------------------------------------------------------

TEST(Canvas, OffscreenIsFullFormAndOpaqueBlackWithWhiteForegroundAndWidthOne) {
    Canvas canvas;
    ASSERT_EQ(canvas.Construct(), E_SUCCESS);
    EXPECT_EQ(canvas.GetWidth(), 800);
    EXPECT_EQ(canvas.GetHeight(), 480);
    // The four corners and the centre stand for the whole surface; the far corner is (799, 479)
    // because coordinates start at 0.
    for (Point p : {Point(0, 0), Point(799, 0), Point(0, 479), Point(799, 479), Point(400, 240)})
        EXPECT_EQ(canvas.GetPixel(p.x, p.y), kBlack) << p.x << "," << p.y;
    EXPECT_EQ(canvas.GetForegroundColor(), Color::COLOR_WHITE);
    EXPECT_EQ(canvas.GetLineWidth(), 1);
    // Reading outside gives 0, which is fully transparent and so can be told apart from the opaque
    // black inside.
    EXPECT_EQ(canvas.GetPixel(800, 0), 0u);
    EXPECT_EQ(canvas.GetPixel(-1, 5), 0u);
    // A canvas can be constructed once; a second call is refused and does not replace the surface.
    EXPECT_EQ(canvas.Construct(), E_INVALID_STATE);
}

TEST(Canvas, SizedConstructionAndRefusedSizes) {
    Canvas sized;
    // The position (3, 4) does not shift or shrink the canvas: the size alone counts, and the last
    // pixel is (11, 6).
    ASSERT_EQ(sized.Construct(Rectangle(3, 4, 12, 7)), E_SUCCESS);
    EXPECT_EQ(sized.GetWidth(), 12);
    EXPECT_EQ(sized.GetHeight(), 7);
    EXPECT_EQ(sized.GetPixel(11, 6), kBlack);
    for (Rectangle bad : {Rectangle(0, 0, 0, 5), Rectangle(0, 0, 5, -1), Rectangle(0, 0, 100000, 5)}) {
        Canvas c;
        // The exact error code is left open for a zero, negative or oversized side; what matters
        // is that none of them succeeds.
        EXPECT_NE(c.Construct(bad), E_SUCCESS);
    }
}

TEST(Canvas, UnconstructedRefusesEverythingWithoutCrashing) {
    Canvas canvas;
    Bitmap bitmap;
    // The bitmap is a valid one, so the refusals below can come from nothing but the canvas.
    pixels::MakeFilled(bitmap, 2, 2, 0xFFFFFFFF);
    EXPECT_EQ(canvas.DrawBitmap(Point(0, 0), bitmap), E_INVALID_STATE);
    EXPECT_EQ(canvas.DrawBitmap(Rectangle(0, 0, 4, 4), bitmap), E_INVALID_STATE);
    EXPECT_EQ(canvas.DrawText(Point(0, 0), String(L"x")), E_INVALID_STATE);
    EXPECT_EQ(canvas.DrawLine(Point(0, 0), Point(4, 4)), E_INVALID_STATE);
    EXPECT_EQ(canvas.Clear(), E_INVALID_STATE);
    EXPECT_EQ(canvas.GetPixel(0, 0), 0u);
    EXPECT_EQ(canvas.GetWidth(), 0);
}

TEST(Color, Constants) {
    EXPECT_EQ(Color::COLOR_WHITE.GetArgb(), 0xFFFFFFFFu);
    EXPECT_EQ(Color::COLOR_BLACK.GetArgb(), 0xFF000000u);
    EXPECT_EQ(Color::COLOR_RED.GetArgb(), 0xFFFF0000u);
    EXPECT_EQ(Color::COLOR_GREEN.GetArgb(), 0xFF00FF00u);
    EXPECT_EQ(Color::COLOR_BLUE.GetArgb(), 0xFF0000FFu);
}

// ---- bitmaps ---------------------------------------------------------------------------------------

TEST(Bitmap, ConstructionFormatsAndStraightPixels) {
    Bitmap argb, rgb, empty;
    ASSERT_EQ(argb.Construct(5, 3, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
    ASSERT_EQ(rgb.Construct(4, 2, BITMAP_PIXEL_FORMAT_RGB565), E_SUCCESS);
    EXPECT_EQ(argb.GetWidth(), 5);
    EXPECT_EQ(argb.GetHeight(), 3);
    EXPECT_EQ(argb.GetPixelFormat(), BITMAP_PIXEL_FORMAT_ARGB8888);
    EXPECT_EQ(rgb.GetPixelFormat(), BITMAP_PIXEL_FORMAT_RGB565);
    EXPECT_EQ(argb.GetPixel(4, 2), 0u) << "a new ARGB bitmap is transparent";
    EXPECT_EQ(rgb.GetPixel(3, 1), kBlack) << "a new RGB565 bitmap is black";
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetPixel(0, 0), 0u);
    // As with Canvas, constructing twice is a state error, although the arguments themselves are
    // valid.
    EXPECT_EQ(argb.Construct(2, 2, BITMAP_PIXEL_FORMAT_ARGB8888), E_INVALID_STATE);

    Bitmap bad;
    EXPECT_EQ(bad.Construct(0, 2, BITMAP_PIXEL_FORMAT_ARGB8888), E_INVALID_ARG);
    // The end marker of the format enumeration is not a format and must be refused as an argument.
    EXPECT_EQ(bad.Construct(2, 2, BITMAP_PIXEL_FORMAT_MAX), E_INVALID_ARG);

    // Stored premultiplied, read back straight.
    pixels::Paint(argb, [](int x, int) { return x == 0 ? 0x80FF4020u : 0xFF102030u; });
    // Premultiplying at alpha 0x80 loses low bits: green 64 is stored as about 32, and scaling
    // that back can land one off. The opaque pixel next to it loses nothing and is compared
    // exactly.
    EXPECT_TRUE(Near(argb.GetPixel(0, 0), 0x80FF4020u, 2));
    EXPECT_EQ(argb.GetPixel(1, 0), 0xFF102030u);
    // The bitmap is 5 wide, so column 5 is the first one outside and reads as 0.
    EXPECT_EQ(argb.GetPixel(5, 0), 0u);
}

// ---- natural-size drawing --------------------------------------------------------------------------

struct OverCase {
    uint32_t source;    // straight ARGB of the whole bitmap
    uint32_t expected;  // over opaque blue
};

// The expected values follow source plus background times (1 - alpha). For 0x80FF0000 over blue,
// red is 128 (0x80) and blue is 255 * 127 / 255 = 127 (0x7F). For 0x40FFFFFF, white adds 64 to
// each channel and the blue left over brings blue back to 255.
class DrawOver : public ::testing::TestWithParam<OverCase> {};

TEST_P(DrawOver, BlendsByAlphaInsideAndLeavesTheRestAlone) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 20, 20, kBlueColor);
    Bitmap bitmap;
    pixels::MakeFilled(bitmap, 4, 3, GetParam().source);
    // A 4 by 3 picture at (5, 6) covers columns 5 to 8 and rows 6 to 8. The points checked last
    // lie just outside that area and must still be exactly blue.
    ASSERT_EQ(canvas.DrawBitmap(Point(5, 6), bitmap), E_SUCCESS);
    for (int y = 6; y < 9; y++)
        for (int x = 5; x < 9; x++) EXPECT_TRUE(Near(canvas.GetPixel(x, y), GetParam().expected, 2)) << x << "," << y;
    for (Point p : {Point(4, 6), Point(9, 6), Point(5, 5), Point(5, 9), Point(9, 9)})
        EXPECT_EQ(canvas.GetPixel(p.x, p.y), kBlue) << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(Alphas, DrawOver,
                         ::testing::Values(OverCase{0xFF00FF00, 0xFF00FF00},   // opaque replaces
                                           OverCase{0x00FF0000, kBlue},        // transparent keeps
                                           OverCase{0x80FF0000, 0xFF80007F},   // half red over blue
                                           OverCase{0x40FFFFFF, 0xFF4040FF})); // quarter white

TEST(DrawBitmap, MixedAlphaPictureBlendsPixelByPixel) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 8, 4, kBlueColor);
    Bitmap bitmap;
    ASSERT_EQ(bitmap.Construct(3, 1, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
    // One opaque, one transparent and one half-white pixel side by side, so a decision made once
    // for the whole picture would get at least one of them wrong. The last blends to red and green
    // 128 with blue at 128 + 127 = 255.
    const uint32_t row[3] = {0xFFFF0000, 0x00000000, 0x80FFFFFF};
    pixels::Paint(bitmap, [&](int x, int) { return row[x]; });
    ASSERT_EQ(canvas.DrawBitmap(Point(2, 1), bitmap), E_SUCCESS);
    EXPECT_EQ(canvas.GetPixel(2, 1), 0xFFFF0000u);
    EXPECT_EQ(canvas.GetPixel(3, 1), kBlue);
    EXPECT_TRUE(Near(canvas.GetPixel(4, 1), 0xFF8080FF, 2));
}

TEST(DrawBitmap, OpaquePictureIsCutAtEveryCanvasEdge) {
    Bitmap bitmap;
    pixels::MakeFilled(bitmap, 6, 6, 0xFF00FF00);
    // At (-3, -2) three columns and four rows remain visible, and at (7, 7) a 3 by 3 corner. The
    // last two positions lie wholly outside the canvas, which still counts as success.
    for (Point at : {Point(-3, -2), Point(7, 7), Point(-10, 0), Point(0, 20)}) {
        Canvas canvas;
        pixels::MakeCanvas(canvas, 10, 10, kBlueColor);
        ASSERT_EQ(canvas.DrawBitmap(at, bitmap), E_SUCCESS);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++) {
                bool inside = x >= at.x && x < at.x + 6 && y >= at.y && y < at.y + 6;
                ASSERT_EQ(canvas.GetPixel(x, y), inside ? 0xFF00FF00u : kBlue) << at.x << "," << at.y << " @" << x << "," << y;
            }
    }
}

TEST(DrawBitmap, Rgb565PictureDrawsItsColoursOpaque) {
    Bitmap rgb;
    ASSERT_EQ(rgb.Construct(2, 2, BITMAP_PIXEL_FORMAT_RGB565), E_SUCCESS);
    {
        // The RGB565 bitmap is filled through a canvas of its own, and the inner scope ends that
        // canvas before the pixels are read. Full red survives the 5-bit channel unchanged, so the
        // comparisons can be exact.
        std::unique_ptr<Canvas> onBitmap(detail::NewCanvasOnBitmap(rgb));
        ASSERT_NE(onBitmap, nullptr);
        ASSERT_EQ(onBitmap->Clear(Color(255, 0, 0)), E_SUCCESS);
    }
    EXPECT_EQ(rgb.GetPixel(1, 1), 0xFFFF0000u);
    Canvas canvas;
    pixels::MakeCanvas(canvas, 4, 4, kBlueColor);
    ASSERT_EQ(canvas.DrawBitmap(Point(1, 1), rgb), E_SUCCESS);
    EXPECT_EQ(canvas.GetPixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(canvas.GetPixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(canvas.GetPixel(3, 3), kBlue);
}

// A picture remembered as opaque must be looked at again once its pixels change, whether they were
// written directly or through a canvas drawing into it.
TEST(DrawBitmap, RemeasuresOpacityAfterThePictureChanges) {
    Bitmap bitmap;
    pixels::MakeFilled(bitmap, 4, 4, 0xFFFF0000);
    Canvas first;
    pixels::MakeCanvas(first, 4, 4, kBlueColor);
    // This first draw gives the bitmap the chance to be remembered as opaque; without it the later
    // steps would not exercise a stale answer.
    ASSERT_EQ(first.DrawBitmap(Point(0, 0), bitmap), E_SUCCESS);
    ASSERT_EQ(first.GetPixel(0, 0), 0xFFFF0000u);

    pixels::Paint(bitmap, [](int x, int) { return x == 0 ? 0x00000000u : 0xFFFF0000u; });
    Canvas second;
    pixels::MakeCanvas(second, 4, 4, kBlueColor);
    ASSERT_EQ(second.DrawBitmap(Point(0, 0), bitmap), E_SUCCESS);
    // If the old answer were still used, the transparent column would be copied over the canvas
    // and blue would be lost here.
    EXPECT_EQ(second.GetPixel(0, 0), kBlue);
    EXPECT_EQ(second.GetPixel(1, 0), 0xFFFF0000u);

    {
        std::unique_ptr<Canvas> onBitmap(detail::NewCanvasOnBitmap(bitmap));
        ASSERT_NE(onBitmap, nullptr);
        // Clearing to a transparent colour has to replace the pixels. If it blended, the red would
        // remain and the third canvas would not stay blue.
        ASSERT_EQ(onBitmap->Clear(Color(0, 0, 0, 0)), E_SUCCESS);
    }
    Canvas third;
    pixels::MakeCanvas(third, 4, 4, kBlueColor);
    ASSERT_EQ(third.DrawBitmap(Point(0, 0), bitmap), E_SUCCESS);
    EXPECT_EQ(third.GetPixel(2, 2), kBlue);
}

// The row copy writes behind cairo's back; blending afterwards must see those pixels, also on a
// target that cairo last knew as cleared.
TEST(DrawBitmap, BlendingSeesPixelsOfAnEarlierOpaqueCopy) {
    Bitmap target, opaque, translucent;
    pixels::MakeFilled(target, 4, 4, 0xFF0000FF);
    pixels::MakeFilled(opaque, 4, 4, 0xFF00FF00);
    pixels::MakeFilled(translucent, 4, 4, 0x80FF0000);
    std::unique_ptr<Canvas> canvas(detail::NewCanvasOnBitmap(target));
    // Puts the target into the cleared state as cairo knows it, just before the opaque copy
    // changes its pixels.
    ASSERT_EQ(canvas->Clear(Color(0, 0, 0, 0)), E_SUCCESS);
    ASSERT_EQ(canvas->DrawBitmap(Point(0, 0), opaque), E_SUCCESS);
    ASSERT_EQ(canvas->DrawBitmap(Point(0, 0), translucent), E_SUCCESS);
    // Half red over the copied green gives red 128 and green 127. If blending still took the
    // target for empty, the green would be missing.
    EXPECT_TRUE(Near(target.GetPixel(2, 2), 0xFF807F00, 2));
}

// Draws into target through a canvas (under clip, when it is not empty), and into a copy of its
// pixels through cairo (under the same clip): whether the two come out byte for byte the same.
::testing::AssertionResult SameAsCairo(Bitmap& target, const Rectangle& clip, const std::function<void(cairo_t*)>& reference,
                                       const std::function<result(Canvas&)>& draw) {
    // The starting pixels are copied before the canvas draws, because both sides must begin from
    // the same background. The flush makes pending cairo drawing reach the memory that is read
    // next.
    cairo_surface_t* before = detail::SurfaceOf(target);
    cairo_surface_flush(before);
    const int stride = cairo_image_surface_get_stride(before), height = cairo_image_surface_get_height(before);
    std::vector<unsigned char> expected(cairo_image_surface_get_data(before),
                                        cairo_image_surface_get_data(before) + static_cast<size_t>(stride) * height);
    // This surface draws straight into the vector's memory, so the vector must stay alive and keep
    // its size until the surface is finished.
    cairo_surface_t* copy = cairo_image_surface_create_for_data(expected.data(), CAIRO_FORMAT_ARGB32,
                                                                cairo_image_surface_get_width(before), height, stride);
    cairo_t* cr = cairo_create(copy);
    // A width of 0, as in a default Rectangle, means no clip; the same test guards the canvas side
    // below.
    if (clip.width > 0) {
        cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
        cairo_clip(cr);
    }
    reference(cr);
    cairo_destroy(cr);
    // Finishing completes the reference drawing and detaches the surface from the vector, after
    // which the bytes can be compared.
    cairo_surface_finish(copy);
    cairo_surface_destroy(copy);
    {
        // The canvas lives in its own scope so that it is gone before the target's pixels are read
        // back.
        std::unique_ptr<Canvas> canvas(detail::NewCanvasOnBitmap(target));
        if (!canvas) return ::testing::AssertionFailure() << "no canvas on the bitmap";
        if (clip.width > 0) detail::RasterOf(*canvas)->SetClip({clip});
        if (draw(*canvas) != E_SUCCESS) return ::testing::AssertionFailure() << "the canvas refused to draw";
        if (clip.width > 0) detail::RasterOf(*canvas)->ResetClip();
    }
    cairo_surface_t* after = detail::SurfaceOf(target);
    cairo_surface_flush(after);
    // Compares the stored premultiplied bytes and not values from GetPixel, which converts back to
    // straight colours and could hide a difference of one.
    if (std::memcmp(cairo_image_surface_get_data(after), expected.data(), expected.size()) != 0)
        return ::testing::AssertionFailure() << "the pixels differ from cairo's";
    return ::testing::AssertionSuccess();
}

// A translucent picture is blended as cairo blends it, byte for byte: every alpha over a mixed
// background, the picture partly outside the target, drawn whole and inside a clip.
TEST(DrawBitmap, BlendsExactlyAsCairoDoes) {
    // The fixed seed makes the same picture and backgrounds on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    Bitmap picture;
    ASSERT_EQ(picture.Construct(64, 16, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
    // The 64 by 16 picture has 1024 pixels, so each alpha from 0 to 255 occurs exactly four times,
    // with random colours beneath it.
    pixels::Paint(picture, [&](int x, int y) { return (static_cast<uint32_t>(y * 64 + x) % 256) << 24 | (random() & 0xFFFFFF); });
    // The 64-pixel-wide picture overhangs the 48-pixel target at all three positions: on the right
    // at x = 3, on the left at x = -20 (it ends at 43), and on the right and top at (30, -4).
    for (Point at : {Point(3, 2), Point(-20, 5), Point(30, -4)}) {
        for (Rectangle clip : {Rectangle(), Rectangle(5, 3, 17, 9)}) {
            Bitmap target;
            pixels::MakeFilled(target, 48, 20, 0xFF000000);
            // MakeFilled gives the bitmap its size; this replaces the fill with opaque noise, so
            // the blend is tested against many background values.
            pixels::Paint(target, [&](int, int) { return 0xFF000000u | (random() & 0xFFFFFF); });
            EXPECT_TRUE(SameAsCairo(
                target, clip,
                [&](cairo_t* cr) {
                    cairo_set_source_surface(cr, detail::SurfaceOf(picture), at.x, at.y);
                    cairo_paint(cr);
                },
                [&](Canvas& canvas) { return canvas.DrawBitmap(at, picture); }))
                << "at " << at.x << "," << at.y << (clip.width > 0 ? " clipped" : "");
        }
    }
}

// A clear to an opaque colour writes the pixels cairo's own fill writes, whole and inside a clip.
TEST(Clear, OpaqueColourWritesWhatCairoWrites) {
    for (Rectangle clip : {Rectangle(), Rectangle(4, 2, 9, 7)}) {
        for (Color colour : {Color(12, 200, 99), Color(0, 0, 0), Color(255, 255, 255)}) {
            Bitmap target;
            // The translucent start differs from all three clear colours, so a pixel that the
            // clear skipped would show. With a clip, the pixels outside it must keep this value.
            pixels::MakeFilled(target, 30, 12, 0x80402010);
            EXPECT_TRUE(SameAsCairo(
                target, clip,
                [&](cairo_t* cr) {
                    // SOURCE replaces the pixels where the default operator would blend. Cairo
                    // takes channels from 0 to 1, so a green of 200 is passed as about 0.784.
                    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                    cairo_set_source_rgba(cr, colour.GetRed() / 255.0, colour.GetGreen() / 255.0,
                                          colour.GetBlue() / 255.0, 1.0);
                    cairo_paint(cr);
                },
                [&](Canvas& canvas) { return canvas.Clear(colour); }))
                << colour.GetArgb() << (clip.width > 0 ? " clipped" : "");
        }
    }
}

TEST(DrawBitmap, EmptyBitmapOrEmptyRectangleFailsAndDrawsNothing) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 16, 16, kBlueColor);
    Bitmap empty, real;
    pixels::MakeFilled(real, 4, 4, 0xFFFFFFFF);
    EXPECT_NE(canvas.DrawBitmap(Point(2, 2), empty), E_SUCCESS);
    EXPECT_NE(canvas.DrawBitmap(Rectangle(2, 2, 8, 8), empty), E_SUCCESS);
    EXPECT_NE(canvas.DrawBitmap(Rectangle(2, 2, 0, 8), real), E_SUCCESS);
    EXPECT_NE(canvas.DrawBitmap(Rectangle(2, 2, 8, -1), real), E_SUCCESS);
    // One count after the four refused calls is enough: a single changed pixel from any of them
    // would make it nonzero.
    EXPECT_EQ(pixels::CountWhere(canvas, 0, 0, 16, 16, [](uint32_t p) { return p != kBlue; }), 0);
}

TEST(DrawBitmap, CanvasOnABitmapRefusesToDrawThatBitmapIntoItself) {
    Bitmap bitmap;
    pixels::MakeFilled(bitmap, 4, 4, 0xFF00FF00);
    std::unique_ptr<Canvas> canvas(detail::NewCanvasOnBitmap(bitmap));
    ASSERT_NE(canvas, nullptr);
    // Source and destination would be the same memory, so pixels already written could be read
    // again as input. The call is refused instead.
    EXPECT_EQ(canvas->DrawBitmap(Point(1, 1), bitmap), E_INVALID_ARG);
    Bitmap empty;
    // With no surface to draw on there is no canvas: the function returns null and leaves the
    // reason in GetLastResult.
    EXPECT_EQ(detail::NewCanvasOnBitmap(empty), nullptr);
    EXPECT_EQ(GetLastResult(), E_INVALID_ARG);
}

// ---- scaled drawing --------------------------------------------------------------------------------

struct ScaleCase {
    // Becomes the last part of the test's name through the generator below, so it has to be unique
    // and made of letters, digits or underscores.
    const char* name;
    int srcWidth, srcHeight;
    BitmapPixelFormat format;
    Rectangle rect;
};

class ScaledFill : public ::testing::TestWithParam<ScaleCase> {};

// The picture (left half red, right half green) covers its rectangle to the last row and column and
// not a pixel more, and keeps its halves: shrinking, not cropping.
TEST_P(ScaledFill, FillsTheRectangleExactlyAndKeepsTheWholePicture) {
    const ScaleCase& c = GetParam();
    Bitmap source;
    ASSERT_EQ(source.Construct(c.srcWidth, c.srcHeight, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
    // Two pure halves make cropping visible: a cropped picture would show too little green or
    // none.
    pixels::Paint(source, [&](int x, int) { return x < c.srcWidth / 2 ? 0xFFFF0000u : 0xFF00FF00u; });
    Bitmap rgb;
    Bitmap* drawn = &source;
    // The RGB565 variant is made by drawing the same picture through a canvas on an RGB565 bitmap;
    // pure red and green lose nothing in that format.
    if (c.format == BITMAP_PIXEL_FORMAT_RGB565) {
        ASSERT_EQ(rgb.Construct(c.srcWidth, c.srcHeight, BITMAP_PIXEL_FORMAT_RGB565), E_SUCCESS);
        std::unique_ptr<Canvas> onRgb(detail::NewCanvasOnBitmap(rgb));
        ASSERT_EQ(onRgb->DrawBitmap(Point(0, 0), source), E_SUCCESS);
        drawn = &rgb;
    }
    Canvas canvas;
    pixels::MakeCanvas(canvas, 120, 80, kBlueColor);
    const Rectangle& r = c.rect;
    for (int pass = 0; pass < 2; pass++) {  // the second pass draws from the cached copy
        ASSERT_EQ(canvas.DrawBitmap(r, *drawn), E_SUCCESS);
        // The loops go one pixel beyond the rectangle on each side, so a row or column too many is
        // caught as well as a missing one. This needs the canvas to extend past the rectangle, as
        // outside reads would give 0 and not blue.
        for (int y = r.y - 1; y <= r.y + r.height; y++) {
            for (int x = r.x - 1; x <= r.x + r.width; x++) {
                uint32_t p = canvas.GetPixel(x, y);
                bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                if (!inside) {
                    ASSERT_EQ(p, kBlue) << "outside at " << x << "," << y;
                    continue;
                }
                // Opaque input must stay opaque up to the edge. A filter that mixed in emptiness
                // from beyond the picture would let the blue background through in the outermost
                // rows and columns.
                ASSERT_EQ(pixels::A(p), 255) << x << "," << y;
                ASSERT_LE(pixels::B(p), 1) << "blue shows through inside at " << x << "," << y;
                int column = x - r.x;
                // Away from the seam each half is pure; the filter blends across it over about one
                // source pixel's width.
                int seam = (r.width + c.srcWidth - 1) / c.srcWidth + 1;
                // The seam margin is the width of one source pixel on the canvas, rounded up, plus
                // one. For 20 pixels grown to 100 it is 5 + 1 = 6, so columns 0 to 43 must be red
                // and 56 to 99 green. For 40 shrunk to 30 it is 2, leaving columns 13 to 16
                // unchecked.
                if (column < r.width / 2 - seam) {
                    ASSERT_TRUE(Near(p, 0xFFFF0000, 1)) << x << "," << y;
                } else if (column >= r.width / 2 + seam) {
                    ASSERT_TRUE(Near(p, 0xFF00FF00, 1)) << x << "," << y;
                }
            }
        }
    }
}

// The sizes cover an uneven shrink, an exact halving, uneven growth (5 times in width, 7 in
// height), a slight shrink and the RGB565 format. The largest rectangle ends at column 103 and row
// 72, which leaves room for the margin on the 120 by 80 canvas.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ScaledFill,
    ::testing::Values(ScaleCase{"shrink", 40, 20, BITMAP_PIXEL_FORMAT_ARGB8888, Rectangle(10, 7, 30, 15)},
                      ScaleCase{"half", 80, 40, BITMAP_PIXEL_FORMAT_ARGB8888, Rectangle(16, 8, 40, 20)},
                      ScaleCase{"grow", 20, 10, BITMAP_PIXEL_FORMAT_ARGB8888, Rectangle(4, 3, 100, 70)},
                      ScaleCase{"pulse", 48, 48, BITMAP_PIXEL_FORMAT_ARGB8888, Rectangle(4, 4, 40, 40)},
                      ScaleCase{"rgb565", 40, 20, BITMAP_PIXEL_FORMAT_RGB565, Rectangle(10, 7, 30, 15)}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(DrawScaled, TranslucentPictureStillBlendsWhenScaled) {
    Bitmap source;
    pixels::MakeFilled(source, 40, 40, 0x80FF0000);
    Canvas canvas;
    pixels::MakeCanvas(canvas, 40, 40, kBlueColor);
    ASSERT_EQ(canvas.DrawBitmap(Rectangle(0, 0, 20, 20), source), E_SUCCESS);
    // The corners are the telling pixels: they must have the same blend as the inside, with no
    // fading where the filter reaches past the picture.
    EXPECT_TRUE(Near(canvas.GetPixel(0, 0), 0xFF80007F, 2));
    EXPECT_TRUE(Near(canvas.GetPixel(19, 19), 0xFF80007F, 2));
    EXPECT_EQ(canvas.GetPixel(20, 20), kBlue);
}

// The cache holds one copy per size and forgets them when the picture changes.
TEST(DrawScaled, CachedCopiesFollowSizeAndContent) {
    Bitmap source;
    pixels::MakeFilled(source, 40, 40, 0xFFFF0000);
    Canvas canvas;
    pixels::MakeCanvas(canvas, 60, 60, kBlueColor);
    ASSERT_EQ(canvas.DrawBitmap(Rectangle(0, 0, 20, 20), source), E_SUCCESS);
    // Same width as the first draw but half the height. A cache that looked at the width alone
    // would return the 20-row copy and paint below row 39.
    ASSERT_EQ(canvas.DrawBitmap(Rectangle(30, 30, 20, 10), source), E_SUCCESS);
    EXPECT_EQ(canvas.GetPixel(19, 19), 0xFFFF0000u);
    EXPECT_EQ(canvas.GetPixel(20, 20), kBlue);
    EXPECT_EQ(canvas.GetPixel(49, 39), 0xFFFF0000u);
    EXPECT_EQ(canvas.GetPixel(35, 40), kBlue) << "same width, other height: its own copy";
    EXPECT_EQ(canvas.GetPixel(50, 35), kBlue);

    {
        std::unique_ptr<Canvas> onSource(detail::NewCanvasOnBitmap(source));
        ASSERT_EQ(onSource->Clear(Color(0, 255, 0)), E_SUCCESS);
    }
    // The same size as the first draw, so a copy that outlived the change would still be red here.
    ASSERT_EQ(canvas.DrawBitmap(Rectangle(0, 0, 20, 20), source), E_SUCCESS);
    EXPECT_EQ(canvas.GetPixel(10, 10), 0xFF00FF00u);

    pixels::Paint(source, [](int, int) { return 0xFFFFFFFFu; });
    // The second size is drawn again after a direct pixel write, which must discard cached copies
    // just as drawing through a canvas does.
    ASSERT_EQ(canvas.DrawBitmap(Rectangle(30, 30, 20, 10), source), E_SUCCESS);
    EXPECT_EQ(canvas.GetPixel(35, 35), 0xFFFFFFFFu);
}

TEST(DrawScaled, CopiesDieWithTheirBitmap) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 30, 30, kBlueColor);
    for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u}) {
        // A new bitmap may reuse the old one's address: the old copy must not be found.
        auto* source = new Bitmap();
        pixels::MakeFilled(*source, 40, 40, colour);
        ASSERT_EQ(canvas.DrawBitmap(Rectangle(0, 0, 20, 20), *source), E_SUCCESS);
        // On the second round the size matches the first, so a copy left behind under a reused
        // address would show red where green is expected.
        EXPECT_EQ(canvas.GetPixel(5, 5), colour);
        delete source;
    }
}

// ---- lines -----------------------------------------------------------------------------------------

TEST(DrawLine, TwoPixelLinesCoverExactlyTwoRowsOrColumns) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 64, 64, Color::COLOR_BLACK);
    canvas.SetForegroundColor(Color::COLOR_RED);
    ASSERT_EQ(canvas.SetLineWidth(2), E_SUCCESS);
    // The line is centred on its coordinate: at y = 20 with width 2 it spans 19 to 21, which fills
    // rows 19 and 20. It does not extend past its ends, so x runs from 10 to 49.
    ASSERT_EQ(canvas.DrawLine(Point(10, 20), Point(50, 20)), E_SUCCESS);
    ASSERT_EQ(canvas.DrawLine(Point(30, 30), Point(30, 60)), E_SUCCESS);
    for (int x = 10; x < 50; x++) {
        EXPECT_EQ(canvas.GetPixel(x, 19), 0xFFFF0000u) << x;
        EXPECT_EQ(canvas.GetPixel(x, 20), 0xFFFF0000u) << x;
        EXPECT_EQ(canvas.GetPixel(x, 18), kBlack) << x;
        EXPECT_EQ(canvas.GetPixel(x, 21), kBlack) << x;
    }
    // Pixel 9 lies before the start and pixel 50 begins where the line ends, so both stay black.
    EXPECT_EQ(canvas.GetPixel(9, 20), kBlack);
    EXPECT_EQ(canvas.GetPixel(50, 20), kBlack);
    // The same rule turned by a quarter: a vertical line at x = 30 fills columns 29 and 30, for
    // rows 30 to 59.
    for (int y = 30; y < 60; y++) {
        EXPECT_EQ(canvas.GetPixel(29, y), 0xFFFF0000u) << y;
        EXPECT_EQ(canvas.GetPixel(30, y), 0xFFFF0000u) << y;
        EXPECT_EQ(canvas.GetPixel(28, y), kBlack) << y;
        EXPECT_EQ(canvas.GetPixel(31, y), kBlack) << y;
    }
}

TEST(DrawLine, DefaultIsOnePixelWhiteAndDiagonalsReachTheirEnds) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 40, 40, Color::COLOR_BLACK);
    ASSERT_EQ(canvas.DrawLine(Point(5, 10), Point(35, 10)), E_SUCCESS);
    // Full white in one row means that the thin line is aligned to the pixel grid. Centred on y =
    // 10 it would span 9.5 to 10.5 and leave two grey rows.
    EXPECT_EQ(canvas.GetPixel(20, 10), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.GetPixel(20, 9), kBlack);
    EXPECT_EQ(canvas.GetPixel(20, 11), kBlack);

    ASSERT_EQ(canvas.SetLineWidth(2), E_SUCCESS);
    ASSERT_EQ(canvas.DrawLine(Point(5, 15), Point(35, 38)), E_SUCCESS);
    // Slanted edges may be smoothed, so a pixel counts as lit from a moderate brightness on and no
    // exact value is asked for. The middle of the line is at (20, 26.5), inside the last of the
    // three areas.
    auto lit = [](uint32_t p) { return pixels::R(p) > 100; };
    EXPECT_GT(pixels::CountWhere(canvas, 4, 14, 8, 18, lit), 0) << "near the start";
    EXPECT_GT(pixels::CountWhere(canvas, 32, 35, 37, 40, lit), 0) << "near the end";
    EXPECT_GT(pixels::CountWhere(canvas, 18, 24, 23, 29, lit), 0) << "in the middle";
}

TEST(DrawLine, RefusedWidthKeepsTheOldOne) {
    Canvas canvas;
    ASSERT_EQ(canvas.Construct(Rectangle(0, 0, 8, 8)), E_SUCCESS);
    ASSERT_EQ(canvas.SetLineWidth(3), E_SUCCESS);
    EXPECT_EQ(canvas.SetLineWidth(0), E_INVALID_ARG);
    EXPECT_EQ(canvas.SetLineWidth(-2), E_INVALID_ARG);
    // Zero and negative widths are refused without side effects, so the 3 set before still
    // applies.
    EXPECT_EQ(canvas.GetLineWidth(), 3);
}

// ---- text ------------------------------------------------------------------------------------------

struct InkBox {
    // Starts inside out, with left and top huge and right and bottom at -1, so the first Add sets
    // all four sides. Until then the sides mean nothing, which is why callers look at count first.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    void Add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
        count++;
    }
};

// Scans the whole canvas and returns the smallest box around the pixels that pass the test; its
// right and bottom are the last matching column and row, not one past them.
InkBox FindInk(const Canvas& canvas, const std::function<bool(uint32_t)>& test) {
    InkBox box;
    for (int y = 0; y < canvas.GetHeight(); y++)
        for (int x = 0; x < canvas.GetWidth(); x++)
            if (test(canvas.GetPixel(x, y))) box.Add(x, y);
    return box;
}

// The limit of 40 is well below the grey background's 128, so just the rim's darkest pixels
// qualify and not its smoothed edges.
bool IsDark(uint32_t p) { return pixels::R(p) < 40 && pixels::G(p) < 40 && pixels::B(p) < 40; }

struct TextCase {
    const char* name;
    Color colour;
    // A test and not an exact value, because smoothed glyph edges mix the text colour with the rim
    // and the background.
    std::function<bool(uint32_t)> isTextColour;
};

class TextColours : public ::testing::TestWithParam<TextCase> {};

// On mid grey: the text's own colour is there, its top-left sits just below and right of the point
// (not above it, as a baseline origin would put it), and a dark rim surrounds it.
TEST_P(TextColours, TopLeftAtThePointInTheForegroundColourWithADarkRim) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 300, 120, Color(128, 128, 128));
    Font font;
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN | FONT_STYLE_BOLD, 24), E_SUCCESS);
    ASSERT_EQ(canvas.SetFont(font), E_SUCCESS);
    canvas.SetForegroundColor(GetParam().colour);
    ASSERT_EQ(canvas.DrawText(Point(100, 40), String(L"90.00")), E_SUCCESS);

    // The box holds the text's own colour without the rim. The limits are ranges, since the
    // glyphs' exact size and side spacing depend on the font that is found.
    InkBox text = FindInk(canvas, GetParam().isTextColour);
    ASSERT_GT(text.count, 40) << "text pixels present";
    EXPECT_GE(text.left, 100);
    EXPECT_LE(text.left, 100 + 6);
    EXPECT_GE(text.top, 40);
    EXPECT_LE(text.top, 40 + 12);
    EXPECT_GT(text.right - text.left, 40) << "five characters at size 24";
    EXPECT_GE(text.bottom - text.top, 12);
    EXPECT_LE(text.bottom - text.top, 26);

    InkBox rim = FindInk(canvas, IsDark);
    ASSERT_GT(rim.count, 20) << "dark outline present";
    // The rim must enclose the text on all four sides. The two limits after that keep it from
    // reaching more than 3 pixels beyond the text on the left and at the bottom.
    EXPECT_LE(rim.left, text.left);
    EXPECT_LE(rim.top, text.top);
    EXPECT_GE(rim.right, text.right);
    EXPECT_GE(rim.bottom, text.bottom);
    EXPECT_LE(text.left - rim.left, 3);
    EXPECT_LE(rim.bottom - text.bottom, 3);
    // Nothing strays far from the text.
    auto changed = [](uint32_t p) { return p != 0xFF808080u; };
    // Rows 0 to 36 and columns 0 to 96 must be untouched: drawing at (100, 40) may reach at most 3
    // pixels above or to the left of the point.
    EXPECT_EQ(pixels::CountWhere(canvas, 0, 0, 300, 37, changed), 0);
    EXPECT_EQ(pixels::CountWhere(canvas, 0, 0, 97, 120, changed), 0);
}

INSTANTIATE_TEST_SUITE_P(Colours, TextColours,
                         ::testing::Values(TextCase{"white", Color::COLOR_WHITE,
                                                    [](uint32_t p) {
                                                        // White needs all three channels high, red needs one
                                                        // high and two low, so neither test matches the grey
                                                        // background or the dark rim.
                                                        return pixels::R(p) > 230 && pixels::G(p) > 230 &&
                                                               pixels::B(p) > 230;
                                                    }},
                                           TextCase{"red", Color::COLOR_RED,
                                                    [](uint32_t p) {
                                                        return pixels::R(p) > 200 && pixels::G(p) < 60 &&
                                                               pixels::B(p) < 60;
                                                    }}),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Measures how tall a white "0" comes out at the given size. It uses EXPECT throughout because the
// ASSERT macros return without a value and cannot be used in a function returning int.
int InkHeightAtSize(int size, bool destroyFontFirst) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 300, 120, Color(128, 128, 128));
    auto* font = new Font();
    EXPECT_EQ(font->Construct(3, size), E_SUCCESS);
    EXPECT_EQ(canvas.SetFont(*font), E_SUCCESS);
    // With the font gone before drawing, DrawText can work from nothing but what SetFont copied; a
    // kept pointer would dangle here.
    if (destroyFontFirst) delete font;
    EXPECT_EQ(canvas.DrawText(Point(10, 10), String(L"0")), E_SUCCESS);
    if (!destroyFontFirst) delete font;
    InkBox box = FindInk(canvas, [](uint32_t p) { return pixels::R(p) > 230 && pixels::B(p) > 230; });
    // Both ends of the box are included, hence the + 1: rows 10 to 27 are 18 rows.
    return box.bottom - box.top + 1;
}

TEST(DrawText, FontSizeApplies_AndTheCanvasKeepsItsOwnCopy) {
    int small = InkHeightAtSize(24, false);
    int large = InkHeightAtSize(32, true);
    EXPECT_GE(small, 14);
    // Asks for a clear gain and not for the exact ratio of 32 to 24, since hinting and rounding
    // shift glyph heights by a pixel or so. The large size is also the one measured with the font
    // already deleted.
    EXPECT_GE(large, small + 4);
}

TEST(DrawText, EmptyTextDrawsNothing_AndAnUnconstructedFontIsRefused) {
    Canvas canvas;
    pixels::MakeCanvas(canvas, 40, 40, Color(128, 128, 128));
    EXPECT_EQ(canvas.DrawText(Point(5, 5), String(L"")), E_SUCCESS);
    Font unconstructed;
    EXPECT_EQ(canvas.SetFont(unconstructed), E_INVALID_ARG);
    // Counted after both calls, so it shows that neither the empty text nor the refused font left
    // a mark.
    EXPECT_EQ(pixels::CountWhere(canvas, 0, 0, 40, 40, [](uint32_t p) { return p != 0xFF808080u; }), 0);
}

TEST(Font, StyleAndSizeChecks) {
    struct Case {
        int style, size;
        result expected;
    } cases[] = {
        {3, 24, E_SUCCESS},     {FONT_STYLE_PLAIN, 1, E_SUCCESS}, {FONT_STYLE_ITALIC | 2, 512, E_SUCCESS},
        {0, 24, E_INVALID_ARG}, {0x10, 24, E_INVALID_ARG},        {3, 0, E_INVALID_ARG},
        {3, 513, E_INVALID_ARG}, {3, -5, E_INVALID_ARG},
    };
    for (const Case& c : cases) {
        Font font;
        EXPECT_EQ(font.Construct(c.style, c.size), c.expected) << c.style << "/" << c.size;
        // Style and size are read back after a success alone; a refused font promises nothing
        // about them here.
        if (c.expected == E_SUCCESS) {
            EXPECT_EQ(font.GetStyle(), c.style);
            EXPECT_EQ(font.GetSize(), c.size);
        }
    }
}

// The ring drawn from the glyphs' coverage must give the very pixels of the eight shifted glyph runs,
// for both ring widths, overlapping and apart glyphs, every output scale the window offers.
TEST(DrawText, RingFromCoverageEqualsTheShiftedRunsByteForByte) {
    using Graphics::detail::NewTextPicture;
    using Graphics::detail::TextRing;
    // Seven texts, five sizes, two styles and four scales make 280 comparisons. The texts mix
    // digits, a descender, wide glyphs, a lone glyph, a possible ligature and a space.
    const char* const texts[] = {"89.97", "0.00", "12345", "Wj%@", "W", "ff", "Best: 1250"};
    const int sizes[] = {14, 28, 35, 36, 60};
    const int styles[] = {FONT_STYLE_PLAIN, FONT_STYLE_BOLD};
    const double scales[] = {1.0, 1.5, 2.0, 3.0};
    const Color colour(250, 220, 40);
    for (const char* text : texts) {
        for (int size : sizes) {
            for (int style : styles) {
                for (double scale : scales) {
                    int fastLeft = 0, fastTop = 0, plainLeft = 0, plainTop = 0;
                    // Both calls draw the same text and differ in the ring method alone. Each also
                    // reports through its last two arguments a left and top position, which must
                    // agree as well.
                    cairo_surface_t* fast =
                        NewTextPicture(text, style, size, colour, scale, TextRing::kFromCoverage, fastLeft, fastTop);
                    cairo_surface_t* plain =
                        NewTextPicture(text, style, size, colour, scale, TextRing::kShiftedRuns, plainLeft, plainTop);
                    ASSERT_TRUE(fast && plain);
                    const int width = cairo_image_surface_get_width(plain), height = cairo_image_surface_get_height(plain);
                    // The sizes have to match before the bytes are compared, because the loops
                    // below use the width and height of the plain picture for both surfaces.
                    ASSERT_EQ(cairo_image_surface_get_width(fast), width);
                    ASSERT_EQ(cairo_image_surface_get_height(fast), height);
                    EXPECT_EQ(fastLeft, plainLeft);
                    EXPECT_EQ(fastTop, plainTop);
                    int differing = 0;
                    for (int y = 0; y < height; y++) {
                        // Rows are found through each surface's own stride, and the comparison
                        // runs over width * 4 bytes, four for a pixel, so padding at the end of a
                        // row would not count.
                        const unsigned char* a = cairo_image_surface_get_data(fast) + y * cairo_image_surface_get_stride(fast);
                        const unsigned char* b = cairo_image_surface_get_data(plain) + y * cairo_image_surface_get_stride(plain);
                        for (int x = 0; x < width * 4; x++) differing += a[x] != b[x];
                    }
                    EXPECT_EQ(differing, 0) << '"' << text << "\" size " << size << " style " << style << " scale " << scale;
                    // The surfaces returned by NewTextPicture belong to the caller and are
                    // released in each round.
                    cairo_surface_destroy(fast);
                    cairo_surface_destroy(plain);
                }
            }
        }
    }
}

// ---- canvas on a bitmap, saving --------------------------------------------------------------------

TEST(CanvasOnBitmap, DrawsIntoTheBitmapAndKeepsItsPixelsUntilCleared) {
    Bitmap target;
    pixels::MakeFilled(target, 10, 10, 0xFF00FF00);
    std::unique_ptr<Canvas> canvas(detail::NewCanvasOnBitmap(target));
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);
    EXPECT_EQ(canvas->GetWidth(), 10);
    // Attaching a canvas does not clear the bitmap, unlike Canvas::Construct, which starts out
    // black.
    EXPECT_EQ(canvas->GetPixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(canvas->GetForegroundColor(), Color::COLOR_WHITE);
    canvas->SetForegroundColor(Color::COLOR_RED);
    ASSERT_EQ(canvas->SetLineWidth(2), E_SUCCESS);
    ASSERT_EQ(canvas->DrawLine(Point(0, 5), Point(10, 5)), E_SUCCESS);
    // Drawing on the canvas is visible in the bitmap at once, with no copy back. The line at y = 5
    // with width 2 fills rows 4 and 5, so row 6 keeps its green.
    EXPECT_EQ(target.GetPixel(3, 4), 0xFFFF0000u);
    EXPECT_EQ(target.GetPixel(3, 6), 0xFF00FF00u);
    ASSERT_EQ(canvas->Clear(), E_SUCCESS);
    EXPECT_EQ(target.GetPixel(3, 4), kBlack);
    // The two share one cairo surface, which is why no step is needed to bring them into line.
    EXPECT_EQ(detail::SurfaceOf(*canvas), detail::SurfaceOf(target));
}

TEST(CanvasOnBitmap, OutlivingItsBitmapIsHarmless) {
    auto* target = new Bitmap();
    pixels::MakeFilled(*target, 10, 10, 0xFF00FF00);
    std::unique_ptr<Canvas> canvas(detail::NewCanvasOnBitmap(*target));
    ASSERT_NE(canvas, nullptr);
    // The canvas must hold on to the surface by itself: after this line a pointer back to the
    // Bitmap would be dangling, and both calls below would use it.
    delete target;
    EXPECT_EQ(canvas->DrawLine(Point(0, 0), Point(9, 9)), E_SUCCESS);
    EXPECT_EQ(canvas->Clear(), E_SUCCESS);
}

TEST(SaveAsPng, RefusesAnUnwritablePath) {
    Canvas canvas;
    ASSERT_EQ(canvas.Construct(Rectangle(0, 0, 4, 4)), E_SUCCESS);
    // The folder does not exist, so the failure comes from writing the file and is reported as
    // E_IO, while the canvas itself is valid.
    EXPECT_EQ(canvas.SaveAsPng("/nonexistent-folder/x.png"), E_IO);
    Bitmap empty;
    // A bitmap that was not constructed has no pixels to save, so this fails even though the
    // folder is normally writable.
    EXPECT_NE(empty.SaveAsPng("/tmp/never-written.png"), E_SUCCESS);
}

}  // namespace
