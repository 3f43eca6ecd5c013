// Region-code clipping of gfxlib: accepted, cut and rejected segments, the rounding that makes the
// clipper depend on the order of the end points, and the clipped line drawers.

#include <gtest/gtest.h>

#include <vector>

#include "RasterBuffer.h"
#include "gfxlib.h"

namespace {

struct Segment {
    int x1, y1, x2, y2;
    bool operator==(const Segment& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

std::ostream& operator<<(std::ostream& out, const Segment& s) {
    return out << "(" << s.x1 << ", " << s.y1 << ")-(" << s.x2 << ", " << s.y2 << ")";
}

struct ClipCase {
    Segment in;
    int result;
    Segment out;  // the input itself when the result is 0
};

// With the clip rectangle at its load values, 0..799 by 0..479.
const std::vector<ClipCase> kClipCases = {
    {{10, 10, 100, 100}, 1, {10, 10, 100, 100}},
    {{-10, -10, -5, 400}, 0, {-10, -10, -5, 400}},  // both left
    {{-100, 100, 100, 100}, 1, {0, 100, 100, 100}},
    {{100, 100, 900, 100}, 1, {100, 100, 799, 100}},
    {{400, -50, 400, 50}, 1, {400, 0, 400, 50}},
    {{400, 50, 400, 600}, 1, {400, 50, 400, 479}},
    {{-10, -10, 10, 10}, 1, {0, 0, 10, 10}},  // above-left: the row cut lands inside
    {{850, -30, 900, 100}, 0, {850, -30, 900, 100}},  // both right
    {{-20, 500, 820, 500}, 0, {-20, 500, 820, 500}},  // both below
    {{-50, 460, 30, 520}, 0, {-50, 460, 30, 520}},   // passes below-left of the corner (0, 479)
    {{-100, 240, 900, 240}, 1, {0, 240, 799, 240}},
    // Above-right: the row cut lands right of the rectangle, so the column cut is taken.
    {{810, -10, 700, 100}, 1, {799, 1, 700, 100}},
    {{700, 100, 810, -10}, 1, {700, 100, 799, 1}},
    // The first point is cut with the rounded form, the second with the plain one.
    {{-6, 1, 3, -1}, 0, {-6, 1, 3, -1}},
    {{3, -1, -6, 1}, 1, {0, 0, 0, 0}},
};

TEST(GfxlibClipLine, CutsToTheClipRectangle) {
    for (const ClipCase& c : kClipCases) {
        Segment s = c.in;
        EXPECT_EQ(Clip_Line(s.x1, s.y1, s.x2, s.y2), c.result) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(GfxlibClipLine, FollowsAMovedClipRectangle) {
    ClipRectGuard restore;
    ClipRectGuard::Set(10, 20, 30, 40);
    Segment s = {0, 35, 30, 35};
    EXPECT_EQ(Clip_Line(s.x1, s.y1, s.x2, s.y2), 1);
    EXPECT_EQ(s, (Segment{10, 35, 20, 35}));
    s = {15, 0, 15, 29};
    EXPECT_EQ(Clip_Line(s.x1, s.y1, s.x2, s.y2), 0);
    EXPECT_EQ(s, (Segment{15, 0, 15, 29}));
}

TEST(GfxlibDrawClipLine, DrawsTheClippedPartAndAlwaysReturnsOne) {
    GuardedBuffer buffer(800, 480);
    EXPECT_EQ(Draw_Clip_Line(-100, 100, 100, 100, 5, buffer.Origin(), buffer.Pitch()), 1);
    EXPECT_EQ(buffer.Runs(), (std::vector<Span>{{100, 0, 100}}));

    buffer.Clear();
    EXPECT_EQ(Draw_Clip_Line(850, -30, 900, 100, 5, buffer.Origin(), buffer.Pitch()), 1);
    EXPECT_EQ(Draw_Clip_Line(-6, 1, 3, -1, 5, buffer.Origin(), buffer.Pitch()), 1);
    EXPECT_EQ(buffer.CountPainted(), 0);
    EXPECT_TRUE(buffer.UntouchedOutside(0, -1, 0, -1));

    // The reversed segment is accepted as the single pixel (0, 0).
    EXPECT_EQ(Draw_Clip_Line(3, -1, -6, 1, 5, buffer.Origin(), buffer.Pitch()), 1);
    EXPECT_EQ(buffer.Runs(), (std::vector<Span>{{0, 0, 0}}));
}

TEST(GfxlibDrawClipLine16, DrawsTheClippedPartInWords) {
    ClipRectGuard restore;
    ClipRectGuard::Set(0, 7, 0, 3);
    std::vector<unsigned short> words(8 * 4, 0);
    EXPECT_EQ(Draw_Clip_Line16(-5, 2, 20, 2, 0xABCD, reinterpret_cast<unsigned char*>(words.data()), 16), 1);
    for (int i = 0; i < 32; i++) EXPECT_EQ(words[i], i / 8 == 2 ? 0xABCD : 0) << "word " << i;
}

}  // namespace
