// Triangle fill of gfxlib: the spans of flat-topped, flat-bottomed and split triangles in the float
// and the 16.16 fixed-point forms, clipping, degenerate triangles and the empty 16-bit driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "RasterBuffer.h"
#include "gfxlib.h"

namespace {

typedef void (*TriangleDriver)(int, int, int, int, int, int, int, unsigned char*, int);

struct Vertex {
    int x, y;
};

struct TriangleCase {
    const char* name;
    TriangleDriver draw;
    std::array<Vertex, 3> vertices;
    std::vector<Span> spans;
};

// Every case is drawn with the clip rectangle at its load values, into a full-size screen buffer.
class GfxlibTriangle : public ::testing::Test {
protected:
    std::vector<Span> Draw(TriangleDriver draw, const std::array<Vertex, 3>& v) {
        buffer_.Clear();
        draw(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, 0x1C3, buffer_.Origin(), buffer_.Pitch());
        EXPECT_TRUE(buffer_.UntouchedOutside(0, 799, 0, 479));
        return buffer_.Runs();
    }
    GuardedBuffer buffer_{800, 480};
};

// Rows first..last of a triangle whose row y spans left(y)..right(y).
template <typename Left, typename Right>
std::vector<Span> Rows(int first, int last, Left left, Right right) {
    std::vector<Span> spans;
    for (int y = first; y <= last; y++) spans.push_back({y, left(y), right(y)});
    return spans;
}

const std::vector<TriangleCase>& SpanCases() {
    static const std::vector<TriangleCase> cases = {
        {"flat top, float",
         Draw_Triangle_2D,
         {{{0, 0}, {10, 0}, {5, 10}}},
         {{0, 0, 10}, {1, 0, 9}, {2, 1, 9}, {3, 1, 8}, {4, 2, 8}, {5, 2, 7}, {6, 3, 7}, {7, 3, 6}, {8, 4, 6},
          {9, 4, 5}, {10, 5, 5}}},
        {"flat top, fixed point",
         Draw_TriangleFP_2D,
         {{{0, 0}, {10, 0}, {5, 10}}},
         {{0, 0, 10}, {1, 1, 10}, {2, 1, 9}, {3, 2, 9}, {4, 2, 8}, {5, 3, 8}, {6, 3, 7}, {7, 4, 7}, {8, 4, 6},
          {9, 5, 6}, {10, 5, 5}}},
        {"flat bottom, float",
         Draw_Triangle_2D,
         {{{5, 0}, {0, 10}, {10, 10}}},
         {{0, 5, 5}, {1, 4, 5}, {2, 4, 6}, {3, 3, 6}, {4, 3, 7}, {5, 2, 7}, {6, 2, 8}, {7, 1, 8}, {8, 1, 9},
          {9, 0, 9}, {10, 0, 10}}},
        // Fixed point rounds both edges to the nearest pixel, so its rows lean the other way.
        {"flat bottom, fixed point",
         Draw_TriangleFP_2D,
         {{{5, 0}, {0, 10}, {10, 10}}},
         {{0, 5, 5}, {1, 5, 6}, {2, 4, 6}, {3, 4, 7}, {4, 3, 7}, {5, 3, 8}, {6, 2, 8}, {7, 2, 9}, {8, 1, 9},
          {9, 1, 10}, {10, 0, 10}}},
        // Split at row 2 with the long edge's point at x = 1; row 2 is filled by both halves.
        {"split, float",
         Draw_Triangle_2D,
         {{{0, 0}, {4, 2}, {2, 4}}},
         {{0, 0, 0}, {1, 0, 1}, {2, 1, 4}, {3, 1, 3}, {4, 2, 2}}},
        {"split, fixed point",
         Draw_TriangleFP_2D,
         {{{0, 0}, {4, 2}, {2, 4}}},
         {{0, 0, 0}, {1, 1, 3}, {2, 1, 4}, {3, 2, 4}, {4, 2, 2}}},
        // Crosses the left clip edge: rows 0, 1, 7 and 8 lie wholly left of it.
        {"left clip, float",
         Draw_Triangle_2D,
         {{{-4, 0}, {4, 4}, {-4, 8}}},
         {{2, 0, 0}, {3, 0, 2}, {4, 0, 4}, {5, 0, 2}, {6, 0, 0}}},
        {"left clip, fixed point",
         Draw_TriangleFP_2D,
         {{{-4, 0}, {4, 4}, {-4, 8}}},
         {{2, 0, 0}, {3, 0, 2}, {4, 0, 4}, {5, 0, 2}, {6, 0, 0}}},
        // Crosses the right clip edge; row 10 (its apex at x = 800) lies wholly right of it.
        {"right clip, float",
         Draw_Triangle_2D,
         {{{790, 0}, {810, 0}, {800, 10}}},
         Rows(0, 9, [](int y) { return 790 + y; }, [](int) { return 799; })},
        // Starts 20 rows below its top vertex: both edges are advanced by 20 rows first.
        {"top clip, float",
         Draw_Triangle_2D,
         {{{0, -20}, {60, -20}, {30, 10}}},
         Rows(0, 10, [](int y) { return 20 + y; }, [](int y) { return 40 - y; })},
        {"top clip, fixed point",
         Draw_TriangleFP_2D,
         {{{0, -20}, {60, -20}, {30, 10}}},
         Rows(0, 10, [](int y) { return 20 + y; }, [](int y) { return 40 - y; })},
        {"bottom clip, float",
         Draw_Triangle_2D,
         {{{100, 470}, {100, 490}, {120, 470}}},
         Rows(470, 479, [](int) { return 100; }, [](int y) { return 120 - (y - 470); })},
    };
    return cases;
}

TEST_F(GfxlibTriangle, FillsTheExpectedSpans) {
    for (const TriangleCase& c : SpanCases()) EXPECT_EQ(Draw(c.draw, c.vertices), c.spans) << c.name;
}

TEST_F(GfxlibTriangle, TakesTheVerticesInAnyOrder) {
    for (TriangleDriver draw : {Draw_Triangle_2D, Draw_TriangleFP_2D}) {
        std::array<Vertex, 3> v = {{{2, 4}, {0, 0}, {4, 2}}};
        std::vector<Span> first = Draw(draw, v);
        ASSERT_FALSE(first.empty());
        std::sort(v.begin(), v.end(), [](const Vertex& a, const Vertex& b) { return a.x < b.x; });
        do {
            EXPECT_EQ(Draw(draw, v), first);
        } while (std::next_permutation(v.begin(), v.end(), [](const Vertex& a, const Vertex& b) { return a.x < b.x; }));
    }
}

TEST_F(GfxlibTriangle, DrawsNothingForDegenerateOrHiddenTriangles) {
    const std::array<Vertex, 3> cases[] = {
        {{{10, 10}, {10, 50}, {10, 90}}},       // one column
        {{{10, 20}, {50, 20}, {90, 20}}},       // one row
        {{{-30, 10}, {-1, 20}, {-10, 40}}},     // left of the clip rectangle
        {{{800, 10}, {900, 20}, {850, 40}}},    // right of it
        {{{10, -30}, {50, -1}, {90, -20}}},     // above it
        {{{10, 480}, {50, 500}, {90, 490}}},    // below it
    };
    for (const auto& v : cases) {
        EXPECT_TRUE(Draw(Draw_Triangle_2D, v).empty());
        EXPECT_TRUE(Draw(Draw_TriangleFP_2D, v).empty());
    }
}

TEST_F(GfxlibTriangle, SixteenBitDriverDrawsNothing) {
    EXPECT_TRUE(Draw(Draw_Triangle_2D16, {{{0, 0}, {10, 0}, {5, 10}}}).empty());
    EXPECT_TRUE(Draw(Draw_Triangle_2D16, {{{0, 0}, {4, 2}, {2, 4}}}).empty());
}

TEST_F(GfxlibTriangle, FixedPointHalvesRejectZeroHeight) {
    buffer_.Clear();
    Draw_Top_TriFP(0, 5, 10, 5, 5, 5, 7, buffer_.Origin(), buffer_.Pitch());
    Draw_Bottom_TriFP(5, 5, 0, 5, 10, 9, 7, buffer_.Origin(), buffer_.Pitch());
    EXPECT_EQ(buffer_.CountPainted(), 0);
}

TEST_F(GfxlibTriangle, FillsWithTheLowByteOfTheColour) {
    Draw(Draw_Triangle_2D, {{{0, 0}, {10, 0}, {5, 10}}});
    EXPECT_EQ(buffer_.At(5, 5), 0xC3);
}

}  // namespace

namespace {

// The unclipped path trusts the vertices to lie inside the clip rectangle, but its spans come from
// rounded edge values: these two cases once wrote a pixel beside the rectangle.
TEST(GfxlibTriangleInsideClip, UnclippedSpansStayInTheClipRectangle) {
    ClipRectGuard restore;
    GuardedBuffer buffer(64, 48);

    // Float: the left edge sums 47 - 5 * 0.2 to just below 46 on the apex row.
    ClipRectGuard::Set(46, 53, 35, 41);
    Draw_Triangle_2D(46, 41, 47, 36, 51, 36, 9, buffer.Origin(), buffer.Pitch());
    EXPECT_TRUE(buffer.UntouchedOutside(46, 53, 35, 41));
    std::vector<Span> runs = buffer.Runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), (Span{41, 46, 46}));

    // Fixed point: on row 2 the left edge sits on a half pixel, and the rounded length reaches 36.
    buffer.Clear();
    ClipRectGuard::Set(6, 35, 1, 5);
    Draw_TriangleFP_2D(35, 1, 35, 3, -11, -5, 9, buffer.Origin(), buffer.Pitch());
    EXPECT_TRUE(buffer.UntouchedOutside(6, 35, 1, 5));
    EXPECT_EQ(buffer.Runs(), (std::vector<Span>{{1, 24, 35}, {2, 30, 35}, {3, 35, 35}}));
}

}  // namespace
