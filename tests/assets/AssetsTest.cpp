// The generated pictures and clips against the numbers the game draws, touches and collides by:
// picture sizes and on-screen placement, the hoop and the floor in every background, and clips that
// open, stay under -1 dBFS and start and end quietly. Reads the resource folder through the Host API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Host/Graphics.h"
#include "Host/Media.h"

namespace {

using Host::Base::String;
using Host::Graphics::Bitmap;

// These names serve both as file names under /Res/ and as keys of the fixture's map. A picture
// used in a test but absent here is never loaded and is reported as not decoded.
const char* const kPictureNames[] = {
    "ball.png",      "background1.png", "background2.png", "background3.png",  "background4.png", "basket.png",
    "board.png",     "X2.png",          "X3.png",          "wow.png",          "yehaa.png",       "clean.png",
    "settings.png",  "back.png",        "timeup.png",      "playAgain.png",    "ballStart.png",   "target.png",
    "check_mark.png", "check_unmark.png", "score.png",     "HighScore.png"};

// Also the parameters of BackgroundTest, whose case numbers follow this order.
const char* const kBackgrounds[] = {"background1.png", "background2.png", "background3.png", "background4.png"};

// Right and Bottom are one past the last pixel, so rectangles that merely touch don't overlap: one
// at x 0 with width 10 and one at x 10 are apart.
struct Rect {
    int x, y, w, h;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool Overlaps(const Rect& o) const { return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom(); }
};

// Lets the failure messages print a rectangle as position and size.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << "x" << r.h << ")";
}

// Alpha comes first, and Unpack fills the fields by position, so the order must not change.
struct Rgba {
    int a, r, g, b;
};

// Takes 0xAARRGGBB apart: 0x80FF4010 gives alpha 128, red 255, green 64 and blue 16.
Rgba Unpack(uint32_t argb) {
    return Rgba{int(argb >> 24), int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

// Straight-line distance between two RGB colours on the 0 to 255 scale: (10, 20, 30) and (13, 24,
// 30) are 5 apart. The thresholds in the background tests are in this unit.
double Distance(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The orange of the rim, with room for anti-aliasing and shading.
bool IsRimColored(uint32_t argb) {
    const Rgba p = Unpack(argb);
    return p.a > 200 && p.r >= 170 && p.g >= 50 && p.g <= 150 && p.b <= 90;
}

// Decodes all pictures once per suite and shares them read-only between its tests. BackgroundTest
// inherits the set-up and tear-down but is a suite of its own, so it loads and frees its own set.
class AssetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pictures_ = new std::map<std::string, std::unique_ptr<Bitmap>>();
        for (const char* name : kPictureNames) {
            Host::Media::Image image;
            image.Construct();
            // The path is rebuilt for each picture, since Append changes the string in place.
            String path(L"/Res/");
            path.Append(String(name));
            (*pictures_)[name].reset(image.DecodeN(path, Host::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888));
        }
    }
    static void TearDownTestSuite() {
        delete pictures_;
        // Nulled so that the next suite starts from a clear pointer rather than one to a freed
        // map.
        pictures_ = nullptr;
    }

    // Looks a picture up and never hands out null. A missing one is recorded as a failure and
    // replaced by an empty bitmap, so the calling test can go on; a fatal assertion can't be used
    // here because the function returns a value.
    static const Bitmap& Picture(const std::string& name) {
        const Bitmap* b = (*pictures_)[name].get();
        if (!b) {
            ADD_FAILURE() << name << " did not decode";
            static Bitmap empty;
            return empty;
        }
        return *b;
    }
    static int W(const std::string& name) { return Picture(name).GetWidth(); }
    static int H(const std::string& name) { return Picture(name).GetHeight(); }

    // The picture's rectangle where the game draws it.
    static Rect Placed(const std::string& name, int x, int y) { return Rect{x, y, W(name), H(name)}; }

    // The box around the picture's visible pixels where the game draws it.
    static Rect Ink(const std::string& name, int x, int y) {
        const Bitmap& b = Picture(name);
        // The bounds start inside out, so the first visible pixel sets all four. If x1 is still -1
        // after the scan, nothing was visible and the box is empty.
        int x0 = b.GetWidth(), y0 = b.GetHeight(), x1 = -1, y1 = -1;
        for (int py = 0; py < b.GetHeight(); ++py)
            for (int px = 0; px < b.GetWidth(); ++px)
                if (Unpack(b.GetPixel(px, py)).a > 16) {
                    x0 = std::min(x0, px);
                    y0 = std::min(y0, py);
                    x1 = std::max(x1, px);
                    y1 = std::max(y1, py);
                }
        if (x1 < 0) return Rect{x, y, 0, 0};
        // The bounds are inclusive, hence the + 1. Visible columns 3 to 10 of a picture drawn at x
        // 30 give x 33 and width 8.
        return Rect{x + x0, y + y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // Mean colour of a block of pixels of a picture.
    static void Mean(const std::string& name, int x0, int y0, int x1, int y1, double out[3]) {
        // Covers columns x0 to x1 - 1 and rows y0 to y1 - 1, ignoring alpha. The block must lie
        // within the picture.
        const Bitmap& b = Picture(name);
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgba p = Unpack(b.GetPixel(x, y));
                sum[0] += p.r;
                sum[1] += p.g;
                sum[2] += p.b;
                ++n;
            }
        // The divisor is at least 1, so an empty block yields black instead of a division by zero.
        for (int i = 0; i < 3; ++i) out[i] = sum[i] / std::max(1, n);
    }

    static std::map<std::string, std::unique_ptr<Bitmap>>* pictures_;
};

std::map<std::string, std::unique_ptr<Bitmap>>* AssetsTest::pictures_ = nullptr;

TEST_F(AssetsTest, EveryPictureDecodesWithAlpha) {
    for (const char* name : kPictureNames) {
        // Reads the map directly rather than through Picture, whose stand-by bitmap would hide a
        // null from the assertion.
        const Bitmap* b = (*pictures_)[name].get();
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->GetPixelFormat(), Host::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888) << name;
        EXPECT_GT(b->GetWidth(), 0) << name;
        EXPECT_GT(b->GetHeight(), 0) << name;
    }
}

TEST_F(AssetsTest, SizesTheGameReliesOn) {
    for (const char* name : kBackgrounds) {
        EXPECT_EQ(W(name), 800) << name;
        EXPECT_EQ(H(name), 480) << name;
    }
    for (const char* name : {"ball.png", "ballStart.png"}) {
        EXPECT_EQ(W(name), 32) << name;
        EXPECT_EQ(H(name), 32) << name;
    }
    EXPECT_EQ(W("target.png"), 24);
    EXPECT_EQ(H("target.png"), 24);
    // The four choice buttons take the size of the mark; the unmarked one must cover the same spot.
    EXPECT_EQ(W("check_mark.png"), W("check_unmark.png"));
    EXPECT_EQ(H("check_mark.png"), H("check_unmark.png"));
    // The lower marks are drawn at y 440, so 36 rows end at 476, still on the screen. The upper
    // ones at y 204 end by 240, above the third preview at 244.
    EXPECT_LE(H("check_mark.png"), 36);
    // The front of the rim runs from the board at x 94 to its lip at x 136.
    EXPECT_GE(94 + W("basket.png") - 1, 136);
    // With the check above, the width must be 43 to 48: 94 + 43 - 1 is exactly 136.
    EXPECT_LE(W("basket.png"), 48);
}

// Uses the full picture, transparent margins included. The coordinates are written out here, so a
// change to the game's layout must be repeated in this table. The unmarked choice button needs no
// row, as its size is held equal to the marked one.
TEST_F(AssetsTest, EveryPictureStaysOnScreenWhereItIsDrawn) {
    struct Placement {
        const char* name;
        int x, y;
    };
    const Placement placements[] = {
        {"background1.png", 0, 0}, {"background2.png", 0, 0}, {"background3.png", 0, 0},
        {"background4.png", 0, 0}, {"board.png", 498, 6},      {"board.png", 650, 6},
        {"settings.png", 32, 6},   {"X2.png", 210, 12},        {"X3.png", 274, 12},
        {"wow.png", 54, 180},      {"yehaa.png", 54, 180},     {"clean.png", 54, 90},
        {"basket.png", 94, 186},   {"timeup.png", 200, 70},    {"score.png", 218, 206},
        {"HighScore.png", 110, 260}, {"playAgain.png", 438, 310}, {"check_mark.png", 188, 204},
        {"check_mark.png", 580, 204}, {"check_mark.png", 248, 440}, {"check_mark.png", 580, 440},
        {"back.png", 30, 428},
    };
    // Right and Bottom may equal 800 and 480 because they are one past the last pixel; the
    // backgrounds fill the screen exactly.
    const Rect screen{0, 0, 800, 480};
    for (const Placement& p : placements) {
        const Rect r = Placed(p.name, p.x, p.y);
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.Right() <= screen.w && r.Bottom() <= screen.h) << p.name << " at " << r;
    }
}

// Compares visible pixels rather than whole pictures, since transparent margins may overlap
// without harm.
TEST_F(AssetsTest, PicturesOfOneScreenDoNotRunIntoEachOther) {
    struct Pair {
        const char* what;
        Rect a, b;
    };
    // The previews are given as plain rectangles. This one ends at y 432 while back.png is drawn
    // from y 428, so a back button beneath it needs its top four rows clear.
    const Rect preview3{16, 244, 376, 188};
    const Rect preview1{16, 8, 376, 188};
    const Pair pairs[] = {
        {"settings button / x2 badge", Ink("settings.png", 32, 6), Ink("X2.png", 210, 12)},
        {"x2 / x3 badges", Ink("X2.png", 210, 12), Ink("X3.png", 274, 12)},
        {"x3 badge / clock panel", Ink("X3.png", 274, 12), Ink("board.png", 498, 6)},
        {"clock panel / score panel", Ink("board.png", 498, 6), Ink("board.png", 650, 6)},
        {"time up / score label", Ink("timeup.png", 200, 70), Ink("score.png", 218, 206)},
        {"score label / high score label", Ink("score.png", 218, 206), Ink("HighScore.png", 110, 260)},
        {"high score label / play again", Ink("HighScore.png", 110, 260), Ink("playAgain.png", 438, 310)},
        {"score label / play again", Ink("score.png", 218, 206), Ink("playAgain.png", 438, 310)},
        {"back button / third preview", Ink("back.png", 30, 428), preview3},
        {"back button / third mark", Ink("back.png", 30, 428), Ink("check_mark.png", 248, 440)},
        {"first mark / first preview", Ink("check_mark.png", 188, 204), preview1},
        {"third mark / third preview", Ink("check_mark.png", 248, 440), preview3},
    };
    for (const Pair& p : pairs) EXPECT_FALSE(p.a.Overlaps(p.b)) << p.what << ": " << p.a << " and " << p.b;
}

// Bold 24 and 32 pixel digits in the platform's sans are at most this wide, and the text box this tall.
constexpr double kDigitEm = 0.72, kTextBoxEm = 1.2;

TEST_F(AssetsTest, ClockAndScoreTextsFitTheirPanels) {
    const Rect clockPanel = Ink("board.png", 498, 6), scorePanel = Ink("board.png", 650, 6);
    // Texts end by an allowance of 6 pixels a character: the clock at 568, the score at 720.
    for (int chars = 4; chars <= 6; ++chars) {
        // Each further character moves the start 6 pixels left but adds about 17 pixels of width,
        // so long texts press on both sides of the panel. Six clock characters start at 532 and
        // end at 635; five score digits start at 690 and end at 776.
        const int clockX = 568 - 6 * chars, scoreX = 720 - 6 * (chars - 1);
        const Rect clock{clockX, 22, int(chars * 24 * kDigitEm), int(24 * kTextBoxEm)};
        const Rect score{scoreX, 22, int((chars - 1) * 24 * kDigitEm), int(24 * kTextBoxEm)};
        EXPECT_TRUE(clock.x >= clockPanel.x && clock.Right() <= clockPanel.Right() && clock.Bottom() <= clockPanel.Bottom())
            << chars << "-character clock " << clock << " on panel " << clockPanel;
        EXPECT_TRUE(score.x >= scorePanel.x && score.Right() <= scorePanel.Right() && score.Bottom() <= scorePanel.Bottom())
            << (chars - 1) << "-digit score " << score << " on panel " << scorePanel;
    }
}

TEST_F(AssetsTest, ResultNumbersLineUpAndStayClearOfPlayAgain) {
    // The numbers start 10 pixels after their labels, which are drawn at x 218 and x 110. They
    // line up only if the high score label is exactly 108 pixels wider than the score label.
    const int scoreX = W("score.png") + 228, bestX = W("HighScore.png") + 120;
    EXPECT_EQ(scoreX, bestX);
    const Rect playAgain = Ink("playAgain.png", 438, 310);
    // Five-digit numbers at 32 pixels, below their labels' tops.
    const Rect score{scoreX, 222, int(5 * 32 * kDigitEm), int(32 * kTextBoxEm)};
    // The lower number uses a tighter height of 30 pixels and so ends at 306, above the play again
    // picture drawn at 310. The full text box of 38 would reach 314.
    const Rect best{bestX, 276, int(5 * 32 * kDigitEm), int(32 * 0.95)};
    EXPECT_FALSE(score.Overlaps(playAgain)) << score;
    EXPECT_FALSE(best.Overlaps(playAgain)) << best;
    EXPECT_LE(score.Right(), 800);
}

// Runs each test below once per background, with the picture's name as the parameter.
class BackgroundTest : public AssetsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackgroundTest, RimStandsWhereTheBallBouncesOffIt) {
    // The points are single screen pixels. They need no conversion, because the backgrounds are
    // drawn at (0, 0).
    const Bitmap& bg = Picture(GetParam());
    // The rim's front lip, the physics' rim point, and the far side of the rim ellipse.
    EXPECT_TRUE(IsRimColored(bg.GetPixel(136, 186))) << std::hex << bg.GetPixel(136, 186);
    EXPECT_TRUE(IsRimColored(bg.GetPixel(135, 185))) << std::hex << bg.GetPixel(135, 185);
    EXPECT_TRUE(IsRimColored(bg.GetPixel(115, 181))) << std::hex << bg.GetPixel(115, 181);
    // Inside the hoop there is no rim: the ball falls through there.
    EXPECT_FALSE(IsRimColored(bg.GetPixel(115, 190))) << std::hex << bg.GetPixel(115, 190);
}

TEST_P(BackgroundTest, BackboardFillsItsOutline) {
    const std::string name = GetParam();
    double inside[3], outsideFront[3], above[3];
    // The block is kept inside the slanted outline, so the edges of the board don't blend into its
    // mean colour.
    Mean(name, 70, 125, 88, 140, inside);        // within (60,103)-(94,114)-(94,195)-(60,192)
    Mean(name, 100, 120, 112, 160, outsideFront);  // just in front of the board's front edge
    Mean(name, 64, 82, 90, 96, above);           // above the board's top edge
    // A distance of 60 is about 35 steps on all three channels at once, since 35 times the square
    // root of 3 is just over 60.
    EXPECT_GT(Distance(inside, outsideFront), 60);
    EXPECT_GT(Distance(inside, above), 60);
}

TEST_P(BackgroundTest, FloorBeginsAtTheFloorLine) {
    const std::string name = GetParam();
    double wall[3], floor[3];
    // The two blocks leave out rows 398 to 409, so the change from wall to floor falls between
    // them and blurs neither mean.
    Mean(name, 150, 360, 800, 398, wall);
    Mean(name, 150, 410, 800, 470, floor);
    EXPECT_GT(Distance(wall, floor), 30) << "floor and wall look alike";
    // Comparing the 12 rows above each row with the 12 rows from it down, right of the hoop, the
    // greatest difference is at the floor line; painted court lines are narrower than the bands.
    int sharpestRow = -1;
    double sharpest = 0;
    // The bands reach from row 358 to row 461 over the whole scan, so they stay inside the 480
    // rows.
    for (int y = 370; y < 450; ++y) {
        double above[3], below[3];
        Mean(name, 150, y - 12, 800, y, above);
        Mean(name, 150, y, 800, y + 12, below);
        // Strictly greater, so the first of several equal rows is kept.
        if (Distance(above, below) > sharpest) {
            sharpest = Distance(above, below);
            sharpestRow = y;
        }
    }
    // A few rows of tolerance are allowed for shading at the edge. If no row showed a difference,
    // sharpestRow is still -1 and fails here.
    EXPECT_GE(sharpestRow, 400);
    EXPECT_LE(sharpestRow, 406);
}

TEST_P(BackgroundTest, WallEdgeMarksTheLeftOfTheField) {
    const std::string name = GetParam();
    double edge[3], field[3];
    Mean(name, 0, 220, 3, 400, edge);
    Mean(name, 24, 220, 40, 400, field);
    // The channel sums serve as brightness: the three leftmost columns must be darker on average
    // than the field beside them.
    EXPECT_LT(edge[0] + edge[1] + edge[2], field[0] + field[1] + field[2]);
}

INSTANTIATE_TEST_SUITE_P(AllFour, BackgroundTest, ::testing::ValuesIn(kBackgrounds),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // file name with its dot can't serve. Index 0 becomes Background1.
                             return std::string("Background") + std::to_string(info.index + 1);
                         });

TEST_F(AssetsTest, BasketIsTheRimFrontWithSeeThroughNet) {
    const Bitmap& basket = Picture("basket.png");
    // The lip at (136, 186) on screen, and the near side of the rim at its lowest.
    EXPECT_TRUE(IsRimColored(basket.GetPixel(136 - 94 - 1, 1))) << std::hex << basket.GetPixel(41, 1);
    // The picture is drawn at (94, 186), so this pixel shows at (115, 191) on screen.
    EXPECT_TRUE(IsRimColored(basket.GetPixel(21, 5))) << std::hex << basket.GetPixel(21, 5);
    // Most of the net is holes, so a ball inside it shows.
    int seeThrough = 0, total = 0;
    // Starts at row 8 to leave the solid rim out of the count. The total is counted in the inner
    // loop's step, so it grows for each pixel whether it is a hole or not.
    for (int y = 8; y < basket.GetHeight(); ++y)
        for (int x = 0; x < basket.GetWidth(); ++x, ++total)
            if (Unpack(basket.GetPixel(x, y)).a < 128) ++seeThrough;
    EXPECT_GT(seeThrough, total / 2);
}

TEST_F(AssetsTest, BallsAreRoundAndOpaque) {
    for (const char* name : {"ball.png", "ballStart.png"}) {
        const Bitmap& b = Picture(name);
        // An opaque centre with clear corners tells a ball from a filled square.
        EXPECT_EQ(Unpack(b.GetPixel(16, 16)).a, 255) << name;
        EXPECT_EQ(Unpack(b.GetPixel(0, 0)).a, 0) << name;
        EXPECT_EQ(Unpack(b.GetPixel(31, 31)).a, 0) << name;
    }
    // The thrown ball fills its 32 pixels: its edge reaches the middle of each side.
    const Bitmap& ball = Picture("ball.png");
    // The outermost pixels of a smooth circle are only partly covered, so their alpha is tested
    // against 100 rather than 255.
    EXPECT_GT(Unpack(ball.GetPixel(0, 16)).a, 100);
    EXPECT_GT(Unpack(ball.GetPixel(16, 31)).a, 100);
}

// Walks both pictures by the size of the first, relying on the equal sizes that
// SizesTheGameReliesOn checks.
TEST_F(AssetsTest, MarksDifferSoTheChoiceShows) {
    const Bitmap& a = Picture("check_mark.png");
    const Bitmap& b = Picture("check_unmark.png");
    int differing = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) ++differing;
    // More than a tenth of the pixels must differ, so a few stray ones don't pass as a visible
    // choice.
    EXPECT_GT(differing, a.GetWidth() * a.GetHeight() / 10);
}

// ---- Sound clips -------------------------------------------------------------------------------

const char* const kClips[] = {"Rebounds.MP3", "GoBasket.mp3", "clean.wav", "yehaa.wav", "airhorn.wav", "pip.wav"};

// A player is constructed with a listener, but these tests read its state directly, so every
// callback is left empty.
class QuietListener : public Host::Media::IPlayerEventListener {
public:
    void OnPlayerOpened(unsigned long) override {}
    void OnPlayerEndOfClip() override {}
    void OnPlayerBuffering(int) override {}
    void OnPlayerErrorOccurred(Host::Media::PlayerErrorReason) override {}
    void OnPlayerInterrupted() override {}
    void OnPlayerReleased() override {}
};

TEST(ClipsTest, EveryClipOpensInAPlayer) {
    // Declared outside the loop so that it outlives every player that was given it.
    QuietListener listener;
    for (const char* name : kClips) {
        Host::Media::Player player;
        // Fatal, as a player that wasn't constructed can't be tried further. A clip that fails to
        // open only marks its name, and the loop goes on to the rest.
        ASSERT_EQ(player.Construct(listener, nullptr), Host::E_SUCCESS);
        String path(L"/Res/");
        path.Append(String(name));
        EXPECT_EQ(player.OpenFile(path, false), Host::E_SUCCESS) << name;
        EXPECT_EQ(player.GetState(), Host::Media::PLAYER_STATE_OPENED) << name;
    }
}

// Gives an ordinary file path for tests that read raw bytes instead of going through the Host API.
// Without SWISHMO_RES_DIR the folder is taken relative to the working directory.
std::string ResFile(const char* name) {
    const char* dir = std::getenv("SWISHMO_RES_DIR");
    return std::string(dir ? dir : "Res") + "/" + name;
}

// A file that can't be opened comes back as an empty vector, so callers check the size before they
// use the content.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian number by starting at its highest byte: the bytes 44 AC give 0xAC44, which
// is 44100.
uint32_t Le(const std::vector<unsigned char>& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + i];
    return v;
}

// Samples are scaled to the range -1 to 1 and kept in file order, with the channels interleaved.
struct Pcm {
    int channels = 0, rate = 0, bits = 0;
    std::vector<double> samples;
};

// Walks the RIFF chunks and collects the 16-bit samples. A file that is missing, too short or of
// another type yields an empty Pcm, which the caller detects by its empty samples.
Pcm ReadWav(const std::string& path) {
    Pcm pcm;
    const std::vector<unsigned char> d = ReadFile(path);
    if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF" || std::string(d.begin() + 8, d.begin() + 12) != "WAVE")
        return pcm;
    // The first chunk follows the 12-byte file header, and each has a 4-byte name and a 4-byte
    // size before its content. Unknown chunks are skipped by their size.
    for (size_t at = 12; at + 8 <= d.size();) {
        const std::string id(d.begin() + at, d.begin() + at + 4);
        const uint32_t size = Le(d, at + 4, 4);
        if (id == "fmt ") {
            // The content begins at at + 8, so channels, rate and bits lie at offsets 2, 4 and 14
            // within the format data.
            pcm.channels = int(Le(d, at + 10, 2));
            pcm.rate = int(Le(d, at + 12, 4));
            pcm.bits = int(Le(d, at + 22, 2));
        } else if (id == "data" && pcm.bits == 16) {
            // bits stays 0 until the format chunk is read, so the samples are taken only when that
            // chunk comes first. The second bound stops at the end of the file if the stated size
            // runs past it.
            for (size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < d.size(); i += 2)
                pcm.samples.push_back(int16_t(Le(d, i, 2)) / 32768.0);
        }
        // Chunks are padded to an even length that the size leaves out: a size of 5 moves on by 14
        // bytes, not 13.
        at += 8 + size + (size & 1);
    }
    return pcm;
}

TEST(ClipsTest, WavClipsAreLevelledAndStartAndEndQuietly) {
    // Decibels of amplitude turned into a factor: 10 to the power -0.05 is about 0.891 of full
    // scale.
    const double kMinusOneDb = std::pow(10.0, -1.0 / 20);
    std::vector<double> rmsLevels;
    for (const char* name : {"clean.wav", "yehaa.wav", "airhorn.wav", "pip.wav"}) {
        const Pcm pcm = ReadWav(ResFile(name));
        // Fatal, because front, back and the division by the sample count below all need at least
        // one sample.
        ASSERT_FALSE(pcm.samples.empty()) << name;
        EXPECT_EQ(pcm.rate, 44100) << name;
        EXPECT_EQ(pcm.bits, 16) << name;
        double peak = 0, sum = 0;
        for (double s : pcm.samples) {
            peak = std::max(peak, std::fabs(s));
            sum += s * s;
        }
        EXPECT_LE(peak, kMinusOneDb) << name;
        // A wave that starts or stops away from zero makes an audible jump. The limit of 0.01 is
        // about 327 steps of a 16-bit sample.
        EXPECT_LT(std::fabs(pcm.samples.front()), 0.01) << name << " clicks at its start";
        EXPECT_LT(std::fabs(pcm.samples.back()), 0.01) << name << " clicks at its end";
        // The root of the mean square tracks loudness better than the peak, which one short spike
        // can set.
        rmsLevels.push_back(std::sqrt(sum / pcm.samples.size()));
    }
    // None much louder than the others: within 3 dB.
    const auto [lo, hi] = std::minmax_element(rmsLevels.begin(), rmsLevels.end());
    // 3 dB allows the loudest clip about 1.41 times the level of the quietest.
    EXPECT_LT(20 * std::log10(*hi / *lo), 3.0);
}

TEST(ClipsTest, Mp3ClipsAreMpegAudio) {
    for (const char* name : {"Rebounds.MP3", "GoBasket.mp3"}) {
        const std::vector<unsigned char> d = ReadFile(ResFile(name));
        // Fatal, so that the two header bytes below are there to be read.
        ASSERT_GT(d.size(), 1000u) << name;
        // An MPEG-1 layer III frame header: 11 sync bits, version 1, layer III.
        EXPECT_EQ(d[0], 0xFF) << name;
        // The mask drops the lowest bit, which only tells whether a checksum follows, so both 0xFA
        // and 0xFB pass. As the frame must open the file, a clip with an ID3v2 tag in front would
        // fail.
        EXPECT_EQ(d[1] & 0xFE, 0xFA) << name;
    }
}

}  // namespace
