// Frame-buffer globals, colour packing, spans and Bresenham lines of gfxlib.

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "RasterBuffer.h"
#include "gfxlib.h"

namespace {

// Drives the 8-bit and 16-bit drawing calls on plain memory and compares what they painted with
// expected runs or pixel sets. The 8-bit tests read their result back through GuardedBuffer and
// clear it between table cases. Most 16-bit tests draw into a word array with a 17-byte pitch and
// index it in rows of 8 words. Clipping follows global variables, so tests that change them
// declare a ClipRectGuard before calling Set. Both line tests share one table, so the two depths
// must choose the same pixels.
typedef std::set<std::pair<int, int>> PixelSet;

// Expands each run, both ends inclusive, into (x, y) pairs: the run {2, 1, 3} gives (1,2), (2,2)
// and (3,2). A set drops the paint order, so the expected points of a line may be listed in any
// order.
PixelSet PaintedPixels(const GuardedBuffer& buffer) {
    PixelSet pixels;
    for (const Span& s : buffer.Runs())
        for (int x = s.first; x <= s.last; x++) pixels.insert({x, s.row});
    return pixels;
}

// Rows first..last of one column, as runs.
std::vector<Span> ColumnRuns(int x, int first, int last) {
    // A Span is {row, first x, last x}, so a vertical line shows up as a one-pixel run in each
    // row. The rows must ascend to equal the buffer's own run list.
    std::vector<Span> runs;
    for (int y = first; y <= last; y++) runs.push_back({y, x, x});
    return runs;
}

TEST(GfxlibGlobals, HoldTheirValuesAtLoad) {
    EXPECT_EQ(screen_width, 800);
    EXPECT_EQ(screen_height, 480);
    EXPECT_EQ(screen_bpp, 8);
    EXPECT_EQ(dd_pixel_format, 16);
    EXPECT_EQ(min_clip_x, 0);
    // Clip limits are inclusive: 799 is the last column of an 800-pixel row.
    EXPECT_EQ(max_clip_x, 799);
    EXPECT_EQ(min_clip_y, 0);
    EXPECT_EQ(max_clip_y, 479);
    EXPECT_EQ(primary_buffer, nullptr);
    EXPECT_EQ(back_buffer, nullptr);
    EXPECT_EQ(RGB16Bit, nullptr);
}

TEST(GfxlibDisplayStubs, ReturnTheirConstants) {
    EXPECT_EQ(DDraw_Init(800, 480, 16, 0), 0);
    EXPECT_EQ(DDraw_Shutdown(), 0);
    EXPECT_EQ(DDraw_Flip(), 1);
}

TEST(GfxlibColour, PacksIntoSixteenBits) {
    struct Case {
        int r, g, b;
        int rgb565, rgb555;
    };
    // {8, 4, 8} is the smallest step of the 565 fields: 8>>3 = 1 at bit 11, 4>>2 = 1 at bit 5 and
    // 8>>3 = 1 at bit 0 give 0x0821. With five green bits, 4>>3 = 0, leaving 0x0401. One less in
    // each channel packs to 0. For red 264, 264>>3 = 33, which five bits cut to 1.
    const Case cases[] = {
        {255, 255, 255, 0xFFFF, 0x7FFF},
        {255, 0, 0, 0xF800, 0x7C00},
        {0, 255, 0, 0x07E0, 0x03E0},
        {0, 0, 255, 0x001F, 0x001F},
        {8, 4, 8, 0x0821, 0x0401},
        {7, 3, 7, 0x0000, 0x0000},
        // Out-of-range intensities are cut to their field and never carry into the next one.
        {264, 0, 0, 0x0800, 0x0400},
        {0, 0, 512, 0x0000, 0x0000},
        {0, 0, -8, 0x001F, 0x001F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RGB16Bit565(c.r, c.g, c.b), c.rgb565) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(RGB16Bit555(c.r, c.g, c.b), c.rgb555) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(GfxlibPixel, StoresAtRowPitchOffsets) {
    GuardedBuffer buffer(8, 4);
    EXPECT_EQ(Draw_Pixel(3, 2, 0x1A5, buffer.Origin(), buffer.Pitch()), 1);
    EXPECT_EQ(buffer.At(3, 2), 0xA5);  // the low byte of the colour
    EXPECT_EQ(buffer.CountPainted(), 1);

    // 16-bit: an odd pitch of 17 bytes gives rows of 8 words.
    std::vector<unsigned short> words(40, 0);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(words.data());
    // The pitch is in bytes, and 17 / 2 rounds down to 8 words. Row 2 therefore starts at word 16
    // and the pixel lands in word 17. Bits of the colour above the sixteenth are dropped.
    EXPECT_EQ(Draw_Pixel16(1, 2, 0x12345, bytes, 17), 1);
    EXPECT_EQ(words[1 + 2 * 8], 0x2345);
}

TEST(GfxlibHLine, ClipsToTheClipRectangle) {
    struct Case {
        int x1, x2, y;
        std::vector<Span> runs;
    };
    const std::vector<Case> cases = {
        {5, 2, 10, {{10, 2, 5}}},  // ends swapped first
        {-20, 3, 0, {{0, 0, 3}}},
        {0, 10, 480, {}},  // below max_clip_y
        {0, 10, -1, {}},
        {790, 900, 479, {{479, 790, 799}}},
        {800, 900, 5, {}},
        {-9, -1, 5, {}},
        {7, 7, 3, {{3, 7, 7}}},
    };
    GuardedBuffer buffer(800, 480);
    for (const Case& c : cases) {
        // One buffer serves all cases, so paint left by the previous case would show up in this
        // one's runs.
        buffer.Clear();
        HLine(c.x1, c.x2, c.y, 9, buffer.Origin(), buffer.Pitch());
        EXPECT_EQ(buffer.Runs(), c.runs) << "HLine(" << c.x1 << ", " << c.x2 << ", " << c.y << ")";
        EXPECT_TRUE(buffer.UntouchedOutside(0, 799, 0, 479));
    }
}

TEST(GfxlibHLine, ReadsTheClipGlobalsAtEachCall) {
    ClipRectGuard restore;
    GuardedBuffer buffer(40, 20);
    // The arguments are min x, max x, min y, max y. Only the first call below paints: row 4 lies
    // above the range 5..8, and the third line ends at x = 9, one column short of 10.
    ClipRectGuard::Set(10, 20, 5, 8);
    HLine(0, 30, 6, 1, buffer.Origin(), buffer.Pitch());
    HLine(0, 30, 4, 1, buffer.Origin(), buffer.Pitch());
    HLine(0, 9, 7, 1, buffer.Origin(), buffer.Pitch());
    EXPECT_EQ(buffer.Runs(), (std::vector<Span>{{6, 10, 20}}));
}

TEST(GfxlibHLine16, DrawsNothing) {
    GuardedBuffer buffer(40, 20);
    HLine16(0, 30, 6, 0xFFFF, buffer.Origin(), buffer.Pitch());
    EXPECT_EQ(buffer.CountPainted(), 0);
    // The bounds are inclusive, so 0..-1 is an empty rectangle and the whole buffer counts as
    // outside it.
    EXPECT_TRUE(buffer.UntouchedOutside(0, -1, 0, -1));
}

TEST(GfxlibVLine, ClipsToTheClipRectangle) {
    struct Case {
        int y1, y2, x;
        std::vector<Span> runs;
    };
    const std::vector<Case> cases = {
        {470, 500, 7, ColumnRuns(7, 470, 479)},
        {0, 10, 800, {}},
        {0, 10, -1, {}},
        {10, 5, 0, ColumnRuns(0, 5, 10)},  // ends swapped first
        {-3, 2, 799, ColumnRuns(799, 0, 2)},
        {480, 600, 3, {}},
        {-9, -1, 3, {}},
    };
    GuardedBuffer buffer(800, 480);
    for (const Case& c : cases) {
        buffer.Clear();
        VLine(c.y1, c.y2, c.x, 9, buffer.Origin(), buffer.Pitch());
        EXPECT_EQ(buffer.Runs(), c.runs) << "VLine(" << c.y1 << ", " << c.y2 << ", " << c.x << ")";
        EXPECT_TRUE(buffer.UntouchedOutside(0, 799, 0, 479));
    }
}

TEST(GfxlibVLine16, StepsWholeWordRows) {
    ClipRectGuard restore;
    ClipRectGuard::Set(0, 7, 0, 3);
    // A 17-byte pitch: rows of 8 words, the 17th byte of each row never used.
    std::vector<unsigned short> words(40, 0);
    VLine16(-5, 9, 2, 0xBEEF, reinterpret_cast<unsigned char*>(words.data()), 17);
    for (int i = 0; i < 40; i++) {
        // The clip rectangle cuts -5..9 to rows 0..3, so exactly words 2, 10, 18 and 26 carry the
        // colour.
        bool inColumn = i % 8 == 2 && i / 8 <= 3;
        EXPECT_EQ(words[i], inColumn ? 0xBEEF : 0) << "word " << i;
    }
}

struct LineCase {
    int x0, y0, x1, y1;
    PixelSet pixels;
};

const std::vector<LineCase>& LineCases() {
    // (0,0)-(4,1) passes x = 2 at y = 0.5. The tie steps away from the starting row, so the
    // forward line paints (2,1) and the reversed one (2,0).
    static const std::vector<LineCase> cases = {
        {0, 0, 0, 0, {{0, 0}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        // The walk starts at the first point, so a reversed line may take other pixels.
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {5, 0, 5, 3, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}},
        {6, 2, 1, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}},
    };
    return cases;
}

TEST(GfxlibDrawLine, StoresOnePixelPerMajorStep) {
    // All the end points lie inside 8 by 6, so these cases say nothing about clipping.
    GuardedBuffer buffer(8, 6);
    for (const LineCase& c : LineCases()) {
        buffer.Clear();
        EXPECT_EQ(Draw_Line(c.x0, c.y0, c.x1, c.y1, 3, buffer.Origin(), buffer.Pitch()), 1);
        EXPECT_EQ(PaintedPixels(buffer), c.pixels)
            << "(" << c.x0 << ", " << c.y0 << ")-(" << c.x1 << ", " << c.y1 << ")";
        EXPECT_TRUE(buffer.UntouchedOutside(0, 7, 0, 5));
    }
}

TEST(GfxlibDrawLine16, TakesTheSamePixelsInWords) {
    const int rowWords = 8;
    for (const LineCase& c : LineCases()) {
        // Zero marks an unpainted word below, so the array starts zeroed for each case and the
        // colour needs a non-zero low half: 0x1F00F is stored as 0xF00F.
        std::vector<unsigned short> words(rowWords * 6, 0);
        EXPECT_EQ(Draw_Line16(c.x0, c.y0, c.x1, c.y1, 0x1F00F, reinterpret_cast<unsigned char*>(words.data()), 17),
                  1);
        PixelSet painted;
        for (int i = 0; i < rowWords * 6; i++) {
            if (words[i] == 0) continue;
            EXPECT_EQ(words[i], 0xF00F);
            painted.insert({i % rowWords, i / rowWords});
        }
        EXPECT_EQ(painted, c.pixels) << "(" << c.x0 << ", " << c.y0 << ")-(" << c.x1 << ", " << c.y1 << ")";
    }
}

}  // namespace
