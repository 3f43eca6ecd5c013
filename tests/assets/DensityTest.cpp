// The pictures at densities 2 and 3 ("/Res/2x/", "/Res/3x/"): every one of the 22 exists at exactly
// twice and three times the size of its 1x file, and is the same drawing (shrunk back by averaging
// each 2x2 or 3x3 block, it matches the 1x file closely). Reads the files through the Host API.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "Host/Graphics.h"
#include "Host/Media.h"

namespace {

using Host::Graphics::Bitmap;

const char* const kPictures[] = {
    "ball.png",      "background1.png", "background2.png", "background3.png",  "background4.png", "basket.png",
    "board.png",     "X2.png",          "X3.png",          "wow.png",          "yehaa.png",       "clean.png",
    "settings.png",  "back.png",        "timeup.png",      "playAgain.png",    "ballStart.png",   "target.png",
    "check_mark.png", "check_unmark.png", "score.png",     "HighScore.png"};

// The file itself, at its own pixel size (the test process draws at scale 1, so no density is chosen).
std::unique_ptr<Bitmap> Load(const std::string& folder, const std::string& name) {
    Host::Media::Image image;
    image.Construct();
    return std::unique_ptr<Bitmap>(
        image.DecodeN(Host::Base::String(("/Res/" + folder + name).c_str()), Host::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888));
}

// One channel of a straight pixel, premultiplied by its alpha (so that transparent pixels weigh nothing).
double Premultiplied(uint32_t p, int shift) {
    double a = (p >> 24) / 255.0;
    return shift == 24 ? (p >> 24) : ((p >> shift) & 0xFF) * a;
}

// The mean absolute difference per channel between the 1x picture and the dense one averaged down.
double DifferenceFromOneX(const Bitmap& oneX, const Bitmap& dense, int density) {
    double sum = 0;
    for (int y = 0; y < oneX.GetHeight(); y++) {
        for (int x = 0; x < oneX.GetWidth(); x++) {
            for (int shift : {0, 8, 16, 24}) {
                double mean = 0;
                for (int dy = 0; dy < density; dy++)
                    for (int dx = 0; dx < density; dx++)
                        mean += Premultiplied(dense.GetPixel(x * density + dx, y * density + dy), shift);
                mean /= density * density;
                sum += std::fabs(mean - Premultiplied(oneX.GetPixel(x, y), shift));
            }
        }
    }
    return sum / (4.0 * oneX.GetWidth() * oneX.GetHeight());
}

TEST(PictureDensities, EveryPictureExistsAtTwoAndThreeTimesItsSize) {
    for (const char* name : kPictures) {
        auto oneX = Load("", name);
        ASSERT_TRUE(oneX) << name;
        for (int density : {2, 3}) {
            auto dense = Load(std::to_string(density) + "x/", name);
            ASSERT_TRUE(dense) << density << "x/" << name << " is missing";
            EXPECT_EQ(dense->GetWidth(), oneX->GetWidth() * density) << density << "x/" << name;
            EXPECT_EQ(dense->GetHeight(), oneX->GetHeight() * density) << density << "x/" << name;
        }
    }
}

// A dense picture drawn off-place or at the wrong size (a missing device scale leaves the drawing in a
// corner) differs by tens of levels; the same drawing by its edges' anti-aliasing and, most in the
// text-heavy badges and labels (up to 8 levels), by the 1x text's outlines being hinted to whole pixels.
TEST(PictureDensities, DensePicturesAreTheSameDrawing) {
    for (const char* name : kPictures) {
        auto oneX = Load("", name);
        ASSERT_TRUE(oneX) << name;
        for (int density : {2, 3}) {
            auto dense = Load(std::to_string(density) + "x/", name);
            ASSERT_TRUE(dense) << density << "x/" << name;
            ASSERT_EQ(dense->GetWidth(), oneX->GetWidth() * density);
            EXPECT_LT(DifferenceFromOneX(*oneX, *dense, density), 12.0) << density << "x/" << name;
        }
    }
}

}  // namespace
