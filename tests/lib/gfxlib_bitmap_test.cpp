// Bitmap images of gfxlib: creation, copying, drawing with and without the colour-0 key, flip,
// wrap-around scroll, release, box collision and the colour scans.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RasterBuffer.h"
#include "gfxlib.h"

namespace {

// Checks gfxlib's bitmap images from creation to release, then its box collision and colour scans,
// by comparing pixel contents and return values. Small 8-bit images are written as text: MakeImage
// turns strings into rows and Row reads a row back as a string, so a copy, flip or scroll shows up
// as moved letters. An image owns its pixel memory from Create_Bitmap until Destroy_Bitmap, and
// the tests release what they create. Pitches are given in bytes, so a 16-bit surface passes twice
// its width in pixels.
std::string Row(const BITMAP_IMAGE_TYP& img, int y) {
    return std::string(reinterpret_cast<const char*>(img.pixels) + y * img.width, img.width);
}

// An 8-bit image whose rows are the given strings (all the same length).
BITMAP_IMAGE_TYP MakeImage(const std::vector<std::string>& rows) {
    BITMAP_IMAGE_TYP img;
    int width = static_cast<int>(rows[0].size());
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and so
    // compiles only in functions returning void.
    EXPECT_EQ(Create_Bitmap(&img, 0, 0, width, static_cast<int>(rows.size()), 8), 1);
    // Rows lie next to each other without padding, so row y starts at y * width. Each string must
    // be at least as long as the first, or the copy reads past its end.
    for (size_t y = 0; y < rows.size(); y++) std::memcpy(img.pixels + y * width, rows[y].data(), width);
    // The record is returned by value with its pixel pointer, so the caller takes over the memory
    // and must pass the image to Destroy_Bitmap.
    return img;
}

TEST(GfxlibBitmap, CreateAllocatesZeroedPixels) {
    BITMAP_IMAGE_TYP img;
    // Fills the record with junk first, so that a field Create_Bitmap forgot to set would not pass
    // by chance.
    std::memset(&img, 0x5A, sizeof img);
    ASSERT_EQ(Create_Bitmap(&img, 10, 20, 4, 3, 16), 1);
    EXPECT_EQ(img.state, 1);
    EXPECT_EQ(img.attributes, 0);
    EXPECT_EQ(img.x, 10);
    EXPECT_EQ(img.y, 20);
    EXPECT_EQ(img.width, 4);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.bpp, 16);
    // 4 x 3 pixels at 2 bytes each.
    EXPECT_EQ(img.byte_count, 24);
    for (int i = 0; i < 24; i++) EXPECT_EQ(img.pixels[i], 0);
    EXPECT_EQ(Destroy_Bitmap(&img), 1);
}

TEST(GfxlibBitmap, DrawsOnlyWhenMarkedDrawable) {
    BITMAP_IMAGE_TYP img;
    ASSERT_EQ(Create_Bitmap(&img, 10, 20, 4, 3, 16), 1);
    std::vector<unsigned short> screen(40 * 30, 0x1111);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(screen.data());
    // Create_Bitmap leaves attributes at 0, so without BITMAP_DRAWABLE both draws return 0 and
    // leave the screen alone. The pitch of 80 is 40 pixels of 2 bytes.
    EXPECT_EQ(Draw_Bitmap16(&img, bytes, 80, 0), 0);
    EXPECT_EQ(Draw_Bitmap(&img, bytes, 80, 0), 0);
    EXPECT_EQ(screen[10 + 20 * 40], 0x1111);
    img.attributes |= BITMAP_DRAWABLE;
    EXPECT_EQ(Draw_Bitmap16(&img, bytes, 80, 0), 1);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            // The image is 4 x 3 at (10, 20), so it covers columns 10 to 13 and rows 20 to 22. Its
            // fresh pixels are 0 and are written as such, because the last argument turns the
            // colour key off.
            bool inside = x >= 10 && x < 14 && y >= 20 && y < 23;
            EXPECT_EQ(screen[x + y * 40], inside ? 0 : 0x1111) << x << "," << y;
        }
    Destroy_Bitmap(&img);
}

TEST(GfxlibBitmap, TransparentDrawSkipsColourZero) {
    // The length is given explicitly because the middle byte is 0, where a plain C string would
    // end after one pixel.
    BITMAP_IMAGE_TYP img = MakeImage({std::string("\x05\x00\x07", 3)});
    img.x = 2;
    img.y = 1;
    img.attributes = BITMAP_DRAWABLE;
    GuardedBuffer buffer(8, 4);
    // The buffer's background is 0 as well, so a skipped pixel and a written 0 would look the
    // same. Filling the row with 9 tells them apart.
    std::memset(buffer.Origin() + 1 * buffer.Pitch(), 9, 8);

    EXPECT_EQ(Draw_Bitmap(&img, buffer.Origin(), buffer.Pitch(), 1), 1);
    EXPECT_EQ(buffer.At(2, 1), 5);
    EXPECT_EQ(buffer.At(3, 1), 9);  // kept
    EXPECT_EQ(buffer.At(4, 1), 7);

    EXPECT_EQ(Draw_Bitmap(&img, buffer.Origin(), buffer.Pitch(), 0), 1);
    EXPECT_EQ(buffer.At(3, 1), 0);  // written
    // The whole of row 1 is left out of the check because the memset above painted it; the other
    // rows and the guard must be unchanged.
    EXPECT_TRUE(buffer.UntouchedOutside(0, 7, 1, 1));
    Destroy_Bitmap(&img);
}

TEST(GfxlibBitmap, TransparentDrawSixteenBitKeysOnWordZero) {
    BITMAP_IMAGE_TYP img;
    ASSERT_EQ(Create_Bitmap(&img, 1, 0, 3, 1, 16), 1);
    // A key tested byte by byte would skip the low byte of 0x0100 and leave 0x01AA on the 0xAAAA
    // screen; the whole word must be compared.
    const unsigned short row[3] = {0x0100, 0x0000, 0x00FF};  // each has a zero byte; only the middle is 0
    std::memcpy(img.pixels, row, sizeof row);
    img.attributes = BITMAP_DRAWABLE;
    std::vector<unsigned short> screen(6, 0xAAAA);
    EXPECT_EQ(Draw_Bitmap16(&img, reinterpret_cast<unsigned char*>(screen.data()), 12, 1), 1);
    EXPECT_EQ(screen, (std::vector<unsigned short>{0xAAAA, 0x0100, 0xAAAA, 0x00FF, 0xAAAA, 0xAAAA}));
    Destroy_Bitmap(&img);
}

TEST(GfxlibBitmap, CopyMovesARectangleBetweenImages) {
    BITMAP_IMAGE_TYP source = MakeImage({"abcd", "efgh", "ijkl"});
    BITMAP_IMAGE_TYP dest = MakeImage({"......", "......", "......"});
    // Takes columns 1 to 2 of rows 0 to 1, "bc" and "fg", and puts them at column 3 of rows 1 and
    // 2.
    EXPECT_EQ(Copy_Bitmap(&dest, 3, 1, &source, 1, 0, 2, 2), 1);
    EXPECT_EQ(Row(dest, 0), "......");
    EXPECT_EQ(Row(dest, 1), "...bc.");
    EXPECT_EQ(Row(dest, 2), "...fg.");
    EXPECT_EQ(Copy_Bitmap(nullptr, 0, 0, &source, 0, 0, 1, 1), 0);
    EXPECT_EQ(Copy_Bitmap(&dest, 0, 0, nullptr, 0, 0, 1, 1), 0);
    Destroy_Bitmap(&source);
    Destroy_Bitmap(&dest);
}

TEST(GfxlibBitmap, FlipTurnsRowsUpsideDown) {
    BITMAP_IMAGE_TYP img = MakeImage({"R0r0", "R1r1", "R2r2"});
    // Works on raw pixels, so it needs the bytes per row and the number of rows. With three rows
    // the middle one stays in place, and the order within a row is kept.
    EXPECT_EQ(Flip_Bitmap(img.pixels, 4, 3), 1);
    EXPECT_EQ(Row(img, 0), "R2r2");
    EXPECT_EQ(Row(img, 1), "R1r1");
    EXPECT_EQ(Row(img, 2), "R0r0");
    Destroy_Bitmap(&img);
}

TEST(GfxlibBitmap, DestroyZeroesTheRecordOnce) {
    BITMAP_IMAGE_TYP img = MakeImage({"ab"});
    EXPECT_EQ(Destroy_Bitmap(&img), 1);
    BITMAP_IMAGE_TYP zero;
    std::memset(&zero, 0, sizeof zero);
    // Compares the entire record, so the pixel pointer is null too and the second Destroy_Bitmap
    // below has nothing left to release.
    EXPECT_EQ(std::memcmp(&img, &zero, sizeof img), 0);
    EXPECT_EQ(Destroy_Bitmap(&img), 0);
    EXPECT_EQ(Destroy_Bitmap(nullptr), 0);
}

TEST(GfxlibScrollBitmap, WrapsRowsRoundHorizontally) {
    struct Case {
        int dx, dy;
        int result;
        std::vector<std::string> rows;
    };
    // A positive dx moves pixels right, and those pushed out come back on the left. The shift is
    // the remainder by the width: -6 by 4 is -2, so ABCD becomes CDAB. The result is 0 only when
    // dx and dy are both 0; a whole turn or a purely vertical request returns 1 with the rows
    // unchanged.
    const std::vector<Case> cases = {
        {1, 0, 1, {"DABC", "hefg"}},
        {-1, 0, 1, {"BCDA", "fghe"}},
        {5, 0, 1, {"DABC", "hefg"}},  // the remainder of 5 by the width 4
        {-6, 0, 1, {"CDAB", "ghef"}},
        {3, 7, 1, {"BCDA", "fghe"}},
        {4, 0, 1, {"ABCD", "efgh"}},  // a whole turn
        {-8, 0, 1, {"ABCD", "efgh"}},
        {0, 3, 1, {"ABCD", "efgh"}},  // never scrolled vertically
        {0, 0, 0, {"ABCD", "efgh"}},
    };
    for (const Case& c : cases) {
        BITMAP_IMAGE_TYP img = MakeImage({"ABCD", "efgh"});
        EXPECT_EQ(Scroll_Bitmap(&img, c.dx, c.dy), c.result) << c.dx << "," << c.dy;
        EXPECT_EQ(Row(img, 0), c.rows[0]) << c.dx << "," << c.dy;
        EXPECT_EQ(Row(img, 1), c.rows[1]) << c.dx << "," << c.dy;
        Destroy_Bitmap(&img);
    }
}

TEST(GfxlibScrollBitmap, MovesWholeSixteenBitPixels) {
    BITMAP_IMAGE_TYP img;
    ASSERT_EQ(Create_Bitmap(&img, 0, 0, 3, 1, 16), 1);
    const unsigned short row[3] = {0x1111, 0x2222, 0x3333};
    std::memcpy(img.pixels, row, sizeof row);
    // One pixel is two bytes here. A shift by a single byte would mix neighbours and give words
    // such as 0x1133.
    EXPECT_EQ(Scroll_Bitmap(&img, 1, 0), 1);
    unsigned short after[3];
    std::memcpy(after, img.pixels, sizeof after);
    EXPECT_EQ(after[0], 0x3333);
    EXPECT_EQ(after[1], 0x1111);
    EXPECT_EQ(after[2], 0x2222);
    Destroy_Bitmap(&img);
}

TEST(GfxlibScrollBitmap, RefusesNullAndEmptyImages) {
    EXPECT_EQ(Scroll_Bitmap(nullptr, 1, 0), 0);
    BITMAP_IMAGE_TYP img = MakeImage({"ab"});
    // Used to get an image of zero width, since the destroyed record is all zeros. Taking the
    // remainder by that width would divide by zero.
    Destroy_Bitmap(&img);
    EXPECT_EQ(Scroll_Bitmap(&img, 1, 0), 0);  // zero width: nothing to wrap round
}

TEST(GfxlibCollisionTest, InnerBoxesMustOverlap) {
    struct Case {
        int x1, y1, w1, h1, x2, y2, w2, h2;
        int result;
    };
    // Each half size is cut by an eighth of the full size: 16 gives 8 - 2 = 6. The centre is the
    // position plus this reduced half, not the true middle. In the last case that gives 24 + 3 and
    // 0 + 12, so dx = 15, equal to 12 + 3 and no hit, whereas true middles would be only 12 apart.
    const Case cases[] = {
        {0, 0, 16, 16, 12, 0, 16, 16, 0},  // dx = 12 = 6 + 6: touching does not count
        {0, 0, 16, 16, 11, 0, 16, 16, 1},
        {12, 0, 16, 16, 0, 0, 16, 16, 0},
        {11, 0, 16, 16, 0, 0, 16, 16, 1},
        {0, 0, 16, 16, 0, 12, 16, 16, 0},
        {0, 0, 16, 16, 0, 11, 16, 16, 1},
        {0, 0, 32, 8, 20, 2, 8, 32, 1},  // r = 12 and 3 across, 3 and 12 down: dx = 11, dy = 11
        {0, 0, 32, 8, 24, 2, 8, 32, 0},  // dx = 15
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Collision_Test(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2), c.result)
            << c.x1 << "," << c.y1 << " vs " << c.x2 << "," << c.y2;
    }
}

class GfxlibColorScan : public ::testing::Test {
protected:
    GuardedBuffer screen_{800, 480};
    // Parentheses give 800 * 480 zero words; a braced list would make a vector of just two
    // elements.
    std::vector<unsigned short> words_ = std::vector<unsigned short>(800 * 480, 0);
    unsigned char* Words() { return reinterpret_cast<unsigned char*>(words_.data()); }
};

TEST_F(GfxlibColorScan, FindsAByteInTheRange) {
    unsigned char* at = screen_.Origin();
    int pitch = screen_.Pitch();
    EXPECT_EQ(Color_Scan(-5, -5, 2000, 2000, 3, 3, at, pitch), 0);
    at[799 + 479 * pitch] = 3;  // the last pixel of the screen
    EXPECT_EQ(Color_Scan(-5, -5, 2000, 2000, 3, 3, at, pitch), 1);
    // The end coordinates are inclusive, so stopping at column 798, or at row 478 in the next
    // check, just misses the pixel at (799, 479).
    EXPECT_EQ(Color_Scan(0, 0, 798, 479, 3, 3, at, pitch), 0);
    EXPECT_EQ(Color_Scan(0, 0, 799, 478, 3, 3, at, pitch), 0);
    EXPECT_EQ(Color_Scan(-5, -5, 2000, 2000, 1, 2, at, pitch), 0);
    EXPECT_EQ(Color_Scan(-5, -5, 2000, 2000, 2, 200, at, pitch), 1);
    EXPECT_EQ(Color_Scan(799, 479, 799, 479, 0, 255, at, pitch), 1);
    // The range 0..255 matches any byte, so a result of 0 can only mean that no pixel was looked
    // at.
    EXPECT_EQ(Color_Scan(10, 10, 5, 20, 0, 255, at, pitch), 0);  // start beyond end: nothing scanned
    EXPECT_TRUE(screen_.UntouchedOutside(0, 799, 0, 479));
}

TEST_F(GfxlibColorScan, SixteenBitMatchesTwoExactColours) {
    words_[400 + 240 * 800] = 0x1235;
    // 0x1235 lies between the two colours but equals neither. Unlike Color_Scan, the pair is not a
    // range, and a match with either one is enough.
    EXPECT_EQ(Color_Scan16(-5, -5, 2000, 2000, 0x1234, 0x1236, Words(), 1600), 0);
    EXPECT_EQ(Color_Scan16(-5, -5, 2000, 2000, 0x1234, 0x1235, Words(), 1600), 1);
    EXPECT_EQ(Color_Scan16(0, 0, 799, 479, 0x1235, 0x0001, Words(), 1600), 1);
    EXPECT_EQ(Color_Scan16(401, 0, 799, 479, 0x1235, 0x1235, Words(), 1600), 0);
    EXPECT_EQ(Color_Scan16(400, 240, 400, 240, 0x1235, 0x1235, Words(), 1600), 1);
}

}  // namespace
