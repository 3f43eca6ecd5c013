// Image::DecodeN: pictures the test writes itself (PNG through the canvas, BMP by hand) decode into
// the asked pixel format; refused paths and missing, empty, corrupt and truncated files give null.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Host/Graphics.h"
#include "Host/Media.h"
#include "PixelSupport.h"
#include "io/VirtualPath.h"

using namespace Host;
using namespace Host::Graphics;
using pixels::Near;

namespace {

// Goes through MapVirtualPath, the path check tested at the end, so fixtures land where DecodeN
// will look for them. EXPECT is used because ASSERT can't return from a function with a result;
// when mapping is refused, the string comes back empty.
std::string RealPathOf(const wchar_t* virtualPath) {
    std::string real;
    EXPECT_EQ(Io::detail::MapVirtualPath(String(virtualPath), real), E_SUCCESS) << "mapping a fixture path";
    return real;
}

// Truncates whatever an earlier run left under the same name. ASSERT leaves only this helper, so a
// failed write is reported but the caller carries on.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that can't be opened gives an empty vector, which the size check in SetUpTestSuite
// catches.
std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 6x4 fixture picture: opaque red, green, blue and white columns, a half-transparent red column
// and a fully transparent one.
constexpr int kWidth = 6, kHeight = 4;
// Straight ARGB, not premultiplied: 0x80FF0000 is full red at alpha 128.
const uint32_t kColumns[kWidth] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0x80FF0000, 0x00000000};

// A 24-bit uncompressed BMP of the first four (opaque) columns, bottom-up rows padded to 4 bytes.
std::vector<unsigned char> MakeBmp() {
    const int width = 4, height = kHeight;
    // Rounds up to a multiple of 4: 4 pixels give 12 bytes and need no padding, while 5 would give
    // 15 and round to 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    const int dataBytes = rowBytes * height;
    // 54 is the 14-byte file header plus the 40-byte info header, so the file is 54 + 48 = 102
    // bytes. Fields not set below stay 0, among them the compression field, where 0 means
    // uncompressed.
    std::vector<unsigned char> b(54 + dataBytes, 0);
    // Stores the lowest byte first, as BMP requires, whatever the byte order of the host.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    // A positive height declares the rows bottom-up, which the offset in the pixel loop must
    // match.
    put32(22, height);
    b[26] = 1;   // planes
    b[28] = 24;  // bits per pixel
    put32(34, static_cast<uint32_t>(dataBytes));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // The top row is stored last: y = 0 starts at 54 + 3 * 12 = 90, and y = 3 at 54.
            unsigned char* px = &b[54 + (height - 1 - y) * rowBytes + x * 3];
            // BMP stores blue, green, red. Alpha has no place here, which is why only the opaque
            // columns are used.
            px[0] = static_cast<unsigned char>(kColumns[x]);
            px[1] = static_cast<unsigned char>(kColumns[x] >> 8);
            px[2] = static_cast<unsigned char>(kColumns[x] >> 16);
        }
    return b;
}

// The files are written once per suite, not per test. ImageDecodeFails inherits this setup and is
// a suite of its own, so the setup can run twice in one process and has to tolerate its own
// leftovers.
class ImageDecode : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Run by hand, the test must not write into the user's own data folder.
        if (!std::getenv("SWISHMO_HOME_DIR")) {
            static std::string home = "/tmp/swishmo-image-test-" + std::to_string(getpid());
            // Has to come before the first RealPathOf call, which resolves /Home. The process id
            // keeps runs side by side apart.
            setenv("SWISHMO_HOME_DIR", home.c_str(), 1);
        }
        Bitmap picture;
        ASSERT_EQ(picture.Construct(kWidth, kHeight, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
        pixels::Paint(picture, [](int x, int) { return kColumns[x]; });
        pngPath = RealPathOf(L"/Home/image-test-fixture.png");
        // SaveAsPng is given the real path, whereas DecodeN takes the virtual one.
        ASSERT_EQ(picture.SaveAsPng(pngPath), E_SUCCESS);
        WriteBytes(RealPathOf(L"/Home/image-test-fixture.bmp"), MakeBmp());

        std::vector<unsigned char> png = ReadBytes(pngPath);
        // Guarantees that the 33-byte cut below stays in range and really shortens the file.
        ASSERT_GT(png.size(), 60u);
        WriteBytes(RealPathOf(L"/Home/image-test-truncated.png"),
                   std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2));
        // 33 bytes are the 8-byte PNG signature and the complete 25-byte IHDR chunk: a valid
        // header with no image data behind it.
        WriteBytes(RealPathOf(L"/Home/image-test-header-only.png"),
                   std::vector<unsigned char>(png.begin(), png.begin() + 33));
        std::vector<unsigned char> noise(4096);
        unsigned seed = 12345;
        // A fixed seed gives the same bytes on every run, and unsigned overflow wraps by
        // definition. The first byte is 0xDC, so the file can't pass for a PNG, which starts with
        // 0x89.
        for (unsigned char& c : noise) c = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
        WriteBytes(RealPathOf(L"/Home/image-test-noise.png"), noise);
        WriteBytes(RealPathOf(L"/Home/image-test-empty.png"), {});
        // The result is ignored because the folder already exists when the setup runs a second
        // time.
        mkdir(RealPathOf(L"/Home/image-test-folder.png").c_str(), 0700);
    }

    // The caller owns the bitmap, which outlives the Image that decoded it. Tests read
    // GetLastResult after this returns, so the reason must survive the destruction of the Image
    // and the String.
    static std::unique_ptr<Bitmap> Decode(const wchar_t* path, BitmapPixelFormat format) {
        Media::Image image;
        EXPECT_EQ(image.Construct(), E_SUCCESS);
        return std::unique_ptr<Bitmap>(image.DecodeN(String(path), format));
    }

    static std::string pngPath;
};

std::string ImageDecode::pngPath;

TEST_F(ImageDecode, PngAsArgbKeepsColoursAndAlpha) {
    auto bitmap = Decode(L"/Home/image-test-fixture.png", BITMAP_PIXEL_FORMAT_ARGB8888);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);
    EXPECT_EQ(bitmap->GetWidth(), kWidth);
    EXPECT_EQ(bitmap->GetHeight(), kHeight);
    EXPECT_EQ(bitmap->GetPixelFormat(), BITMAP_PIXEL_FORMAT_ARGB8888);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            EXPECT_TRUE(Near(bitmap->GetPixel(x, y), kColumns[x], 2)) << x << "," << y;
}

// 5-6-5 keeps about 3 bits less per channel; transparency is laid over black.
TEST_F(ImageDecode, PngAsRgb565DropsAlphaOverBlack) {
    auto bitmap = Decode(L"/Home/image-test-fixture.png", BITMAP_PIXEL_FORMAT_RGB565);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelFormat(), BITMAP_PIXEL_FORMAT_RGB565);
    // Half-transparent red over black is 255 * 128 / 255 = 128, hence 0xFF800000; the fully
    // transparent column becomes opaque black. One row is enough, as the fixture's rows are all
    // alike.
    const uint32_t expected[kWidth] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF800000, 0xFF000000};
    for (int x = 0; x < kWidth; x++) EXPECT_TRUE(Near(bitmap->GetPixel(x, 1), expected[x], 5)) << x;
}

TEST_F(ImageDecode, BmpAsRgb565) {
    auto bitmap = Decode(L"/Home/image-test-fixture.bmp", BITMAP_PIXEL_FORMAT_RGB565);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    EXPECT_EQ(bitmap->GetHeight(), kHeight);
    // No tolerance is needed: every channel here is 0 or 255, and both survive 5 or 6 bits
    // exactly.
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < 4; x++) EXPECT_TRUE(Near(bitmap->GetPixel(x, y), kColumns[x], 0)) << x << "," << y;
}

TEST_F(ImageDecode, DecodedPictureDrawsLikeTheOriginal) {
    auto bitmap = Decode(L"/Home/image-test-fixture.png", BITMAP_PIXEL_FORMAT_ARGB8888);
    ASSERT_NE(bitmap, nullptr);
    Canvas canvas;
    pixels::MakeCanvas(canvas, 10, 10, Color(0, 0, 255));
    ASSERT_EQ(canvas.DrawBitmap(Point(2, 2), *bitmap), E_SUCCESS);
    EXPECT_EQ(canvas.GetPixel(2, 2), 0xFFFF0000u);
    // Column 4 lands at x = 2 + 4 = 6. Red at alpha 128 over blue leaves 128 (0x80) of red and 255
    // * 127 / 255 = 127 (0x7F) of blue. The transparent column at x = 7 leaves the background as
    // it was.
    EXPECT_TRUE(Near(canvas.GetPixel(6, 2), 0xFF80007F, 2));
    EXPECT_EQ(canvas.GetPixel(7, 2), 0xFF0000FFu);
}

struct BadFile {
    const wchar_t* path;
    result why;
};

// googletest finds this by argument-dependent lookup and shows the path in failure messages
// instead of the struct's raw bytes.
void PrintTo(const BadFile& file, std::ostream* os) { *os << '"' << String(file.path).ToUtf8() << '"'; }

class ImageDecodeFails : public ImageDecode, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ImageDecodeFails, GivesNullWithTheReason) {
    for (BitmapPixelFormat format : {BITMAP_PIXEL_FORMAT_ARGB8888, BITMAP_PIXEL_FORMAT_RGB565}) {
        // Clears the reason left by the previous format, which would otherwise satisfy the check
        // even if this decode set none.
        SetLastResult(E_SUCCESS);
        auto bitmap = Decode(GetParam().path, format);
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(GetLastResult(), GetParam().why);
    }
}

// Three kinds of failure: nothing readable as a file at an allowed path (a folder counts as not
// found), a file whose content doesn't decode, and a path refused outright, even where a file
// exists, as with /etc/passwd.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageDecodeFails,
    ::testing::Values(BadFile{L"/Home/image-test-missing.png", E_FILE_NOT_FOUND},
                      BadFile{L"/Res/no-such-picture.png", E_FILE_NOT_FOUND},
                      BadFile{L"/Home/image-test-folder.png", E_FILE_NOT_FOUND},
                      BadFile{L"/Home/image-test-noise.png", E_INVALID_FORMAT},
                      BadFile{L"/Home/image-test-empty.png", E_INVALID_FORMAT},
                      BadFile{L"/Home/image-test-truncated.png", E_INVALID_FORMAT},
                      BadFile{L"/Home/image-test-header-only.png", E_INVALID_FORMAT},
                      BadFile{L"/Res/../x", E_ILLEGAL_ACCESS}, BadFile{L"/etc/passwd", E_ILLEGAL_ACCESS},
                      BadFile{L"/Home/../../x", E_ILLEGAL_ACCESS},
                      BadFile{L"/Home/sub/../../image-test-fixture.png", E_ILLEGAL_ACCESS},
                      BadFile{L"Res/x.png", E_ILLEGAL_ACCESS}, BadFile{L"", E_ILLEGAL_ACCESS}));

TEST_F(ImageDecode, RefusesBadFormatsAndAnUnconstructedImage) {
    // Both enum bounds are refused although the file itself is good, so the format alone causes
    // the error.
    for (BitmapPixelFormat format : {BITMAP_PIXEL_FORMAT_MIN, BITMAP_PIXEL_FORMAT_MAX}) {
        EXPECT_EQ(Decode(L"/Home/image-test-fixture.png", format), nullptr);
        EXPECT_EQ(GetLastResult(), E_INVALID_ARG);
    }
    Media::Image unconstructed;
    EXPECT_EQ(unconstructed.DecodeN(String(L"/Home/image-test-fixture.png"), BITMAP_PIXEL_FORMAT_ARGB8888), nullptr);
    EXPECT_EQ(GetLastResult(), E_INVALID_STATE);
}

// The path check itself, which every file the platform opens goes through.
TEST(MapVirtualPath, RefusesEverythingOutsideTheTwoFolders) {
    // Beyond climbing with "..", the refused paths cover a folder without a file name, a trailing
    // slash, wrong case, a missing leading slash and a name that merely begins like a permitted
    // folder (/Resources).
    struct Case {
        const wchar_t* path;
        result expected;
    } cases[] = {
        {L"/Res/ball.png", E_SUCCESS},      {L"/Home/Swishmo.Db", E_SUCCESS}, {L"/Res/a/b.png", E_SUCCESS},
        {L"/Res/../x", E_ILLEGAL_ACCESS},   {L"/etc/passwd", E_ILLEGAL_ACCESS},
        {L"/Home/../../x", E_ILLEGAL_ACCESS}, {L"/Res/a/../../x", E_ILLEGAL_ACCESS},
        {L"/Res/..", E_ILLEGAL_ACCESS},     {L"/Res/", E_ILLEGAL_ACCESS},     {L"/Home/", E_ILLEGAL_ACCESS},
        {L"/Res/dir/", E_ILLEGAL_ACCESS},   {L"/res/ball.png", E_ILLEGAL_ACCESS}, {L"Res/ball.png", E_ILLEGAL_ACCESS},
        {L"/Resources/x", E_ILLEGAL_ACCESS}, {L"", E_ILLEGAL_ACCESS},
    };
    for (const Case& c : cases) {
        // A marker that reveals any write to the output on refusal; an empty string would hide a
        // function that clears it.
        std::string real = "unchanged";
        result r = Io::detail::MapVirtualPath(String(c.path), real);
        EXPECT_EQ(r, c.expected) << String(c.path).ToUtf8();
        if (r == E_SUCCESS) {
            EXPECT_EQ(real.find(".."), std::string::npos);
        } else {
            EXPECT_EQ(real, "unchanged") << "a refused path maps to nothing";
        }
    }
    std::string res;
    ASSERT_EQ(Io::detail::MapVirtualPath(String(L"/Res/ball.png"), res), E_SUCCESS);
    // Compared with ResourceFolder() rather than a fixed path, since the folder depends on where
    // the test runs. Only the /Res prefix is replaced.
    EXPECT_EQ(res, Io::detail::ResourceFolder() + "/ball.png");
}

}  // namespace
