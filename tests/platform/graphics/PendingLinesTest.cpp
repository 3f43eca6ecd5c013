// Lines drawn in a row are stroked together at the next operation: whatever comes next (a picture
// over them, a clear, reading or saving the target, the canvas going away, a change of colour) must
// find them drawn, in order, as if each had been stroked at once.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "Host/Graphics.h"
#include "Host/Media.h"
#include "PixelSupport.h"
#include "graphics/FrontEnd.h"
#include "graphics/GraphicsInternal.h"

using namespace Host;
using namespace Host::Graphics;
using pixels::Near;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct Target {
    Bitmap bitmap;
    std::unique_ptr<Canvas> canvas;
    Target() {
        EXPECT_EQ(bitmap.Construct(40, 20, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
        canvas.reset(detail::NewCanvasOnBitmap(bitmap));
        canvas->Clear(Color::COLOR_BLACK);
        canvas->SetForegroundColor(Color::COLOR_WHITE);
        // Two lines along row 5 (x 2..9 and 10..19), then one along row 12.
        canvas->DrawLine(Point(2, 5), Point(10, 5));
        canvas->DrawLine(Point(10, 5), Point(20, 5));
        canvas->DrawLine(Point(2, 12), Point(20, 12));
    }
};

TEST(PendingLines, AreDrawnBeforeWhateverComesNext) {
    Bitmap red;
    pixels::MakeFilled(red, 4, 4, 0xFFFF0000u);
    struct Case {
        const char* next;
        std::function<void(Target&)> act;
        uint32_t row5;   // at (6, 5)
        uint32_t cover;  // at (15, 5), under the red square when one is drawn there
    } cases[] = {
        {"reading the target bitmap", [](Target&) {}, kWhite, kWhite},
        {"a picture over the lines", [&](Target& t) { t.canvas->DrawBitmap(Point(14, 3), red); }, kWhite, 0xFFFF0000u},
        {"a clear", [](Target& t) { t.canvas->Clear(Color::COLOR_BLACK); }, kBlack, kBlack},
        {"the canvas going away", [](Target& t) { t.canvas.reset(); }, kWhite, kWhite},
        {"a line in another colour",
         [](Target& t) {
             t.canvas->SetForegroundColor(Color::COLOR_BLUE);
             t.canvas->DrawLine(Point(14, 5), Point(16, 5));
         },
         kWhite, 0xFF0000FFu},
        {"a clear, then lines of two widths",
         [](Target& t) {
             t.canvas->Clear(Color::COLOR_BLACK);
             t.canvas->DrawLine(Point(2, 5), Point(20, 5));
             t.canvas->SetLineWidth(3);
             t.canvas->DrawLine(Point(2, 15), Point(20, 15));
         },
         kWhite, kWhite},
    };
    for (const Case& c : cases) {
        Target t;
        c.act(t);
        EXPECT_TRUE(Near(t.bitmap.GetPixel(6, 5), c.row5, 0)) << c.next;
        EXPECT_TRUE(Near(t.bitmap.GetPixel(15, 5), c.cover, 0)) << c.next;
        EXPECT_TRUE(Near(t.bitmap.GetPixel(6, 6), kBlack, 0)) << c.next;  // one pixel wide
    }
}

TEST(PendingLines, ReadingThroughTheCanvasOrSavingSeesThem) {
    Target t;
    EXPECT_TRUE(Near(t.canvas->GetPixel(3, 12), kWhite, 0));
    Target u;
    const std::string path = ::testing::TempDir() + "pending-lines.png";
    ASSERT_EQ(u.bitmap.SaveAsPng(path), E_SUCCESS);
    cairo_surface_t* saved = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(saved), CAIRO_STATUS_SUCCESS);
    EXPECT_TRUE(Near(detail::ReadPixel(saved, 3, 12), kWhite, 0));
    cairo_surface_destroy(saved);
    std::remove(path.c_str());
}

// A line that starts where the last one ended bends round the corner: no notch at the outer side (which
// two butt-ended lines leave, and which shows at higher output scales).
TEST(PendingLines, ConnectedLinesJoinRound) {
    Bitmap bitmap;
    ASSERT_EQ(bitmap.Construct(30, 30, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
    std::unique_ptr<Canvas> canvas(detail::NewCanvasOnBitmap(bitmap));
    canvas->Clear(Color::COLOR_BLACK);
    canvas->SetLineWidth(4);
    canvas->DrawLine(Point(5, 5), Point(15, 5));
    canvas->DrawLine(Point(15, 5), Point(15, 15));
    canvas->DrawLine(Point(5, 25), Point(20, 25));  // apart: no join with the corner
    canvas.reset();
    EXPECT_GT(pixels::G(bitmap.GetPixel(16, 4)), 128);  // outer corner, 1.6 px from the bend
    EXPECT_TRUE(Near(bitmap.GetPixel(16, 1), kBlack, 0));
    EXPECT_TRUE(Near(bitmap.GetPixel(10, 5), kWhite, 0));
    EXPECT_TRUE(Near(bitmap.GetPixel(15, 10), kWhite, 0));
    EXPECT_TRUE(Near(bitmap.GetPixel(12, 25), kWhite, 0));
    EXPECT_TRUE(Near(bitmap.GetPixel(21, 25), kBlack, 0));  // butt end
}

TEST(PendingLines, APictureDrawnElsewhereShowsTheLinesWaitingOnIt) {
    Target t;  // white lines pending on t.bitmap
    Canvas elsewhere;
    pixels::MakeCanvas(elsewhere, 40, 20, Color::COLOR_RED);
    ASSERT_EQ(elsewhere.DrawBitmap(Point(0, 0), t.bitmap), E_SUCCESS);
    EXPECT_TRUE(Near(elsewhere.GetPixel(6, 5), kWhite, 0));
    EXPECT_TRUE(Near(elsewhere.GetPixel(6, 12), kWhite, 0));
}

TEST(PendingLines, TwoCanvasesOnOnePictureKeepTheirOrder) {
    Target t;  // white lines pending
    std::unique_ptr<Canvas> second(detail::NewCanvasOnBitmap(t.bitmap));
    second->SetForegroundColor(Color::COLOR_GREEN);
    second->DrawLine(Point(2, 5), Point(20, 5));  // over the first canvas's row
    EXPECT_TRUE(Near(t.bitmap.GetPixel(6, 5), 0xFF00FF00u, 0));
    EXPECT_TRUE(Near(t.bitmap.GetPixel(6, 12), kWhite, 0));
}

TEST(PendingLines, TargetGoingFirstLeavesTheCanvasSafe) {
    auto bitmap = std::make_unique<Bitmap>();
    ASSERT_EQ(bitmap->Construct(10, 10, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
    std::unique_ptr<Canvas> canvas(detail::NewCanvasOnBitmap(*bitmap));
    canvas->DrawLine(Point(0, 0), Point(9, 9));
    bitmap.reset();
    EXPECT_EQ(canvas->DrawLine(Point(0, 9), Point(9, 0)), E_SUCCESS);
    canvas.reset();  // strokes into pixels nobody shows; nothing to crash on
}

}  // namespace
