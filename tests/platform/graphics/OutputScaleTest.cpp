// Drawing at an output scale: the window's first size and letterbox arithmetic, the back buffer made
// again at a scale (logical size kept, picture kept), lines and pictures on a scaled back buffer drawn
// at its full resolution, and pictures decoded at the density that fits (falling back to lower ones,
// following later changes of scale).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Host/Graphics.h"
#include "Host/Media.h"
#include "PixelSupport.h"
#include "graphics/FrontEnd.h"
#include "graphics/GraphicsInternal.h"
#include "graphics/OutputScale.h"
#include "graphics/WindowFit.h"

using namespace Host;
using namespace Host::Graphics;
using pixels::Near;

namespace {

TEST(WindowFit, FirstWindowIsTheLargestWholeMultipleInsideNinetyPercent) {
    struct Case {
        int width, height, scale;
    } cases[] = {
        {1024, 768, 1},   // the e2e test's Xvfb screen: 1600x960 does not fit 921x691
        {1920, 1080, 2},  // 1728x972 holds 1600x960 (the height decides)
        {1920, 1040, 1},  // a taskbar: 936 rows of room are fewer than 960
        {3840, 2160, 4},
        {2560, 1600, 2},  // 2304 columns of room are fewer than 2400
        {2880, 1800, 3},
        {800, 480, 1},    // nothing fits inside 90%: still 1
        {0, 0, 1},        // unknown display
        {-5, 600, 1},
        {100000, 100000, 8},  // at most 8, as --scale
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::FirstWindowScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST(WindowFit, LetterboxIsTheLargestFittingScaleCentred) {
    struct Case {
        int width, height;
        double scale;
        int x, y, boxWidth, boxHeight;
    } cases[] = {
        {800, 480, 1.0, 0, 0, 800, 480},     {1600, 960, 2.0, 0, 0, 1600, 960},
        {1000, 700, 1.25, 0, 50, 1000, 600},  // bars above and below
        {1920, 960, 2.0, 160, 0, 1600, 960},  // bars left and right
        {400, 240, 0.5, 0, 0, 400, 240},      // smaller than the form
        {801, 481, 801.0 / 800, 0, 0, 801, 481},
        {0, 0, 1.0, 0, 0, 800, 480},  // no output yet
    };
    for (const Case& c : cases) {
        detail::Letterbox box = detail::FitForm(c.width, c.height);
        EXPECT_DOUBLE_EQ(box.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(box.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(box.y, c.y) << c.width << "x" << c.height;
        EXPECT_EQ(box.width, c.boxWidth) << c.width << "x" << c.height;
        EXPECT_EQ(box.height, c.boxHeight) << c.width << "x" << c.height;
    }
}

TEST(WindowFit, OutputPositionsMapToFormPixelsAndClampAtTheBars) {
    detail::Letterbox box = detail::FitForm(1000, 700);  // 1000x600 at y 50, scale 1.25
    struct Case {
        double x, y;
        int formX, formY;
    } cases[] = {
        {0.5, 50.5, 0, 0},      {999.5, 649.5, 799, 479}, {500, 350, 400, 240},
        {10, 10, 8, 0},         // on the top bar: the top edge
        {10, 690, 8, 479},      // on the bottom bar
        {-20, 300, 0, 200},     // left of the window
        {1.25 * 530 + 0.1, 50 + 1.25 * 380 + 0.1, 530, 380},
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        detail::OutputToForm(box, c.x, c.y, x, y);
        EXPECT_EQ(x, c.formX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.formY) << c.x << "," << c.y;
    }
}

TEST(WindowFit, SoftwareRasterizersAreRecognisedByName) {
    EXPECT_TRUE(detail::NamesSoftwareRasterizer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(detail::NamesSoftwareRasterizer("Gallium 0.4 on softpipe"));
    EXPECT_TRUE(detail::NamesSoftwareRasterizer("Mesa X11 Software Rasterizer"));
    EXPECT_TRUE(detail::NamesSoftwareRasterizer("LLVMPIPE"));
    EXPECT_FALSE(detail::NamesSoftwareRasterizer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    EXPECT_FALSE(detail::NamesSoftwareRasterizer("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
    EXPECT_FALSE(detail::NamesSoftwareRasterizer(""));
}

// An 800x480 back buffer at output scale 2 (as the window loop and --render-scale 2 make it).
struct ScaledScreen {
    Bitmap screen;
    std::unique_ptr<Canvas> canvas;
    explicit ScaledScreen(double scale) {
        EXPECT_EQ(screen.Construct(800, 480, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
        EXPECT_EQ(detail::FitBackBuffer(screen, scale), E_SUCCESS);
        canvas.reset(detail::NewCanvasOnBitmap(screen));
        canvas->Clear(Color(0, 0, 64));
    }
    cairo_surface_t* Surface() const { return detail::SurfaceOf(screen); }
};

TEST(BackBuffer, KeepsItsLogicalSizeAndPictureAtAnyScale) {
    Bitmap screen;
    ASSERT_EQ(screen.Construct(800, 480, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
    pixels::Paint(screen, [](int x, int) { return x < 400 ? 0xFFFF0000u : 0xFF00FF00u; });
    struct Case {
        double scale;
        int width, height;
    } cases[] = {{2.0, 1600, 960}, {1.25, 1000, 600}, {3.0, 2400, 1440}, {1.0, 800, 480}};
    for (const Case& c : cases) {
        ASSERT_EQ(detail::FitBackBuffer(screen, c.scale), E_SUCCESS) << c.scale;
        cairo_surface_t* s = detail::SurfaceOf(screen);
        EXPECT_EQ(cairo_image_surface_get_width(s), c.width) << c.scale;
        EXPECT_EQ(cairo_image_surface_get_height(s), c.height) << c.scale;
        EXPECT_EQ(screen.GetWidth(), 800) << c.scale;
        EXPECT_EQ(screen.GetHeight(), 480) << c.scale;
        // The last picture, scaled into the new pixels, is shown until the next frame.
        EXPECT_TRUE(Near(screen.GetPixel(10, c.height / 2), 0xFFFF0000u, 2)) << c.scale;
        EXPECT_TRUE(Near(screen.GetPixel(c.width - 10, c.height / 2), 0xFF00FF00u, 2)) << c.scale;
    }
    EXPECT_EQ(detail::FitBackBuffer(screen, 0.0), E_INVALID_ARG);
    Bitmap empty;
    EXPECT_EQ(detail::FitBackBuffer(empty, 2.0), E_INVALID_STATE);
}

TEST(ScaledCanvas, LinesAreDrawnAtFullResolution) {
    ScaledScreen s(2.0);
    EXPECT_EQ(s.canvas->GetWidth(), 800);
    EXPECT_EQ(s.canvas->GetHeight(), 480);
    s.canvas->SetForegroundColor(Color::COLOR_WHITE);
    ASSERT_EQ(s.canvas->DrawLine(Point(10, 10), Point(30, 10)), E_SUCCESS);
    // One form pixel of width: device rows 20 and 21 in full, nothing above or below.
    for (int x = 22; x < 58; x += 5) {
        EXPECT_TRUE(Near(s.screen.GetPixel(x, 20), 0xFFFFFFFFu, 0)) << x;
        EXPECT_TRUE(Near(s.screen.GetPixel(x, 21), 0xFFFFFFFFu, 0)) << x;
        EXPECT_TRUE(Near(s.screen.GetPixel(x, 19), 0xFF000040u, 0)) << x;
        EXPECT_TRUE(Near(s.screen.GetPixel(x, 22), 0xFF000040u, 0)) << x;
    }
}

// A 4x4 picture at density 2 (8x8 pixels) with a one-pixel checkerboard: detail no 1x picture holds.
std::unique_ptr<Bitmap> DenseChecker(uint8_t alpha) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            uint32_t straight = ((x + y) % 2 ? 0x00FFFFFFu : 0x00FF0000u) | (uint32_t(alpha) << 24);
            reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] = pixels::Premultiplied(straight);
        }
    }
    cairo_surface_mark_dirty(s);
    cairo_surface_set_device_scale(s, 2, 2);
    auto bitmap = std::make_unique<Bitmap>();
    EXPECT_EQ(detail::AdoptSurface(*bitmap, s), E_SUCCESS);
    return bitmap;
}

TEST(ScaledCanvas, PicturesOfTheMatchingDensityArePlacedPixelForPixel) {
    // Opaque (copied row by row) and half transparent (blended): both keep every pixel of detail.
    for (uint8_t alpha : {uint8_t(255), uint8_t(128)}) {
        auto picture = DenseChecker(alpha);
        EXPECT_EQ(picture->GetWidth(), 4);
        EXPECT_EQ(picture->GetHeight(), 4);
        ScaledScreen s(2.0);
        ASSERT_EQ(s.canvas->DrawBitmap(Point(3, 5), *picture), E_SUCCESS);
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                uint32_t colour = (x + y) % 2 ? 0xFFFFFFu : 0xFF0000u;
                uint32_t expected = alpha == 255 ? 0xFF000000u | colour
                                                 : 0xFF000000u | (((colour >> 16 & 0xFF) * 128 / 255) << 16) |
                                                       (((colour >> 8 & 0xFF) * 128 / 255) << 8) |
                                                       ((colour & 0xFF) * 128 / 255 + 64 * 127 / 255);
                EXPECT_TRUE(Near(s.screen.GetPixel(6 + x, 10 + y), expected, 2)) << int(alpha) << " " << x << "," << y;
            }
        }
        // Nothing outside the picture's 8x8 device pixels.
        EXPECT_TRUE(Near(s.screen.GetPixel(5, 10), 0xFF000040u, 0));
        EXPECT_TRUE(Near(s.screen.GetPixel(14, 17), 0xFF000040u, 0));
        EXPECT_TRUE(Near(s.screen.GetPixel(6, 18), 0xFF000040u, 0));
    }
}

TEST(ScaledCanvas, OtherDensitiesAndScaledDrawsCoverTheirLogicalRectangle) {
    Bitmap oneX;
    pixels::MakeFilled(oneX, 10, 6, 0xFF00FF00u);
    struct Case {
        double scale;
        Rectangle rect;  // natural size when it is the picture's
    } cases[] = {{2.0, Rectangle(7, 3, 10, 6)}, {3.0, Rectangle(7, 3, 10, 6)}, {2.0, Rectangle(7, 3, 20, 3)},
                 {1.5, Rectangle(8, 4, 10, 6)}};
    for (const Case& c : cases) {
        ScaledScreen s(c.scale);
        ASSERT_EQ(s.canvas->DrawBitmap(c.rect, oneX), E_SUCCESS);
        int left = static_cast<int>(c.rect.x * c.scale), top = static_cast<int>(c.rect.y * c.scale);
        int right = static_cast<int>((c.rect.x + c.rect.width) * c.scale);
        int bottom = static_cast<int>((c.rect.y + c.rect.height) * c.scale);
        EXPECT_TRUE(Near(s.screen.GetPixel(left, top), 0xFF00FF00u, 0)) << c.scale;
        EXPECT_TRUE(Near(s.screen.GetPixel(right - 1, bottom - 1), 0xFF00FF00u, 0)) << c.scale;
        EXPECT_TRUE(Near(s.screen.GetPixel(left - 1, top), 0xFF000040u, 0)) << c.scale;
        EXPECT_TRUE(Near(s.screen.GetPixel(right, bottom - 1), 0xFF000040u, 0)) << c.scale;
        EXPECT_TRUE(Near(s.screen.GetPixel(left, bottom), 0xFF000040u, 0)) << c.scale;
    }
}

// A resource folder of its own with one picture at the densities asked for, each a different colour;
// SWISHMO_RES_DIR points there while the fixture lives.
class DensityFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("SWISHMO_RES_DIR");
        oldRes_ = old ? old : "";
        char dir[] = "/tmp/swishmo-density-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder_ = dir;
        setenv("SWISHMO_RES_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        setenv("SWISHMO_RES_DIR", oldRes_.c_str(), 1);
        detail::SetOutputScale(1.0);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    static uint32_t ColourOf(int density) { return density == 1 ? 0xFFFF0000u : density == 2 ? 0xFF00FF00u : 0xFF0000FFu; }
    // dot.png: 6x4 at density d in d's colour (or a size that is no multiple of the picture, when odd).
    void Write(int density, bool odd = false) {
        std::string dir = folder_ + (density == 1 ? "" : "/" + std::to_string(density) + "x");
        mkdir(dir.c_str(), 0700);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6 * density + (odd ? 1 : 0), 4 * density);
        cairo_t* cr = cairo_create(s);
        uint32_t c = ColourOf(density);
        cairo_set_source_rgb(cr, (c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c & 0xFF) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(s, (dir + "/dot.png").c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
    }
    std::unique_ptr<Bitmap> Decode() {
        Media::Image image;
        image.Construct();
        return std::unique_ptr<Bitmap>(image.DecodeN(L"/Res/dot.png", BITMAP_PIXEL_FORMAT_ARGB8888));
    }
    // The density the picture's pixels have: their count over the logical size.
    static int DensityOf(const Bitmap& b) { return cairo_image_surface_get_width(detail::SurfaceOf(b)) / b.GetWidth(); }

    std::string folder_, oldRes_;
};

TEST_F(DensityFolder, DecodesTheFittingDensityOrTheNextLowerOne) {
    struct Case {
        const char* what;
        bool have2, have3, odd2;
        double scale;
        int density;
    } cases[] = {
        {"all there, scale 1", true, true, false, 1.0, 1},
        {"all there, scale 2", true, true, false, 2.0, 2},
        {"all there, scale 1.5 takes 2", true, true, false, 1.5, 2},
        {"all there, scale 2.5 takes 3", true, true, false, 2.5, 3},
        {"all there, scale 4 takes 3", true, true, false, 4.0, 3},
        {"no 2x: scale 2 falls back to 1x, not up to 3x", false, true, false, 2.0, 1},
        {"no 3x: scale 3 falls back to 2x", true, false, false, 3.0, 2},
        {"a 2x file of the wrong size is skipped", true, false, true, 2.0, 1},
    };
    for (const Case& c : cases) {
        std::system(("rm -rf '" + folder_ + "'/*").c_str());
        Write(1);
        if (c.have2) Write(2, c.odd2);
        if (c.have3) Write(3);
        detail::SetOutputScale(c.scale);
        auto bitmap = Decode();
        ASSERT_TRUE(bitmap) << c.what;
        EXPECT_EQ(bitmap->GetWidth(), 6) << c.what;
        EXPECT_EQ(bitmap->GetHeight(), 4) << c.what;
        EXPECT_EQ(DensityOf(*bitmap), c.density) << c.what;
        EXPECT_TRUE(Near(bitmap->GetPixel(0, 0), ColourOf(c.density), 0)) << c.what;
    }
}

TEST_F(DensityFolder, MissingEveryDensityIsNotFound) {
    detail::SetOutputScale(2.0);
    Media::Image image;
    image.Construct();
    EXPECT_EQ(image.DecodeN(L"/Res/dot.png", BITMAP_PIXEL_FORMAT_ARGB8888), nullptr);
    EXPECT_EQ(GetLastResult(), E_FILE_NOT_FOUND);
}

TEST_F(DensityFolder, PicturesFollowLaterChangesOfScale) {
    Write(1);
    Write(2);
    Write(3);
    auto picture = Decode();  // at scale 1
    ASSERT_TRUE(picture);
    ASSERT_EQ(DensityOf(*picture), 1);
    for (double scale : {2.0, 3.0, 1.0, 1.25}) {
        ScaledScreen s(scale);
        ASSERT_EQ(s.canvas->DrawBitmap(Point(0, 0), *picture), E_SUCCESS);
        int density = detail::DensityForScale(scale);
        EXPECT_EQ(DensityOf(*picture), density) << scale;
        EXPECT_EQ(picture->GetWidth(), 6) << scale;
        // Drawn from the new pixels, over its logical rectangle.
        EXPECT_TRUE(Near(s.screen.GetPixel(0, 0), ColourOf(density), 0)) << scale;
        const int right = static_cast<int>(std::lround(6 * scale));  // 7.5 device pixels round to 8
        EXPECT_TRUE(Near(s.screen.GetPixel(right - 1, 0), ColourOf(density), 0)) << scale;
        EXPECT_TRUE(Near(s.screen.GetPixel(right, 0), 0xFF000040u, 0)) << scale;
    }
}

}  // namespace
