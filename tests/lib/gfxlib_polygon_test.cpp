// Polygons of gfxlib: the convex filler's spans (bottom row left open), the clipped outline with its
// closing edge, the bounding box of the vertex offsets, and empty polygons.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "RasterBuffer.h"
#include "gfxlib.h"

namespace {

// The polygon points into the caller's vector, which must stay alive and unresized until the
// drawing is done. An empty vector gives a vertex count of 0.
POLYGON2D_TYP MakePolygon(int pos_x, int pos_y, std::vector<POLYVERTEX2D_TYP>& vertices, int color = 6) {
    POLYGON2D_TYP poly;
    poly.state = 1;
    poly.vertex_count = static_cast<int>(vertices.size());
    poly.pos_x = pos_x;
    poly.pos_y = pos_y;
    poly.aux_x = poly.aux_y = 0;
    poly.color = color;
    poly.vertices = vertices.data();
    return poly;
}

// Vertices are offsets from the position, while the spans are buffer coordinates: row, first
// column and last column, both ends included, listed from the top row down to match what Runs
// returns.
struct FillCase {
    const char* name;
    int pos_x, pos_y;
    std::vector<POLYVERTEX2D_TYP> vertices;
    std::vector<Span> spans;
};

// The corners lie at columns 5 and 15 and rows 1 and 9. Row 9 is the open bottom row, so the spans
// end at row 8.
std::vector<Span> SquareSpans() {
    std::vector<Span> spans;
    for (int y = 1; y <= 8; y++) spans.push_back({y, 5, 15});
    return spans;
}

// The apex is at (10, 2) and the base runs from 2 to 18 on row 18. Each side moves out one column
// every two rows: row 3 has half = 1 and covers 9..11, row 16 has half = 7 and covers 3..17.
std::vector<Span> TriangleSpans() {
    std::vector<Span> spans = {{2, 10, 10}};
    for (int y = 3; y <= 16; y++) {
        int half = (y - 1) / 2;
        spans.push_back({y, 10 - half, 10 + half});
    }
    // The last filled row already has the full width of the base, and row 18 itself stays open.
    spans.push_back({17, 2, 18});
    return spans;
}

// The list is built on the first call and shared by both fill tests. The reversed square checks
// that the winding does not matter. The diamond has its side corners on row 6 but is widest on row
// 5, and its top row is five pixels wide against one at the bottom, so its spans cannot be derived
// by mirroring.
const std::vector<FillCase>& FillCases() {
    static const std::vector<FillCase> cases = {
        {"square", 10, 5, {{-5, -4}, {5, -4}, {5, 4}, {-5, 4}}, SquareSpans()},
        {"square, reversed", 10, 5, {{-5, 4}, {5, 4}, {5, -4}, {-5, -4}}, SquareSpans()},
        {"triangle", 10, 10, {{0, -8}, {8, 8}, {-8, 8}}, TriangleSpans()},
        {"diamond",
         10,
         6,
         {{0, -5}, {6, 0}, {0, 5}, {-6, 0}},
         {{1, 8, 12}, {2, 7, 13}, {3, 6, 14}, {4, 5, 15}, {5, 4, 16}, {6, 5, 15}, {7, 7, 13}, {8, 8, 12}, {9, 9, 11},
          {10, 10, 10}}},
    };
    return cases;
}

TEST(GfxlibFilledPolygon, FillsTheExpectedSpans) {
    GuardedBuffer buffer(32, 24);
    // Each case is copied because MakePolygon needs a modifiable vector and the shared list is
    // const.
    for (FillCase c : FillCases()) {
        buffer.Clear();
        POLYGON2D_TYP poly = MakePolygon(c.pos_x, c.pos_y, c.vertices);
        Draw_Filled_Polygon2D(&poly, buffer.Origin(), buffer.Pitch());
        EXPECT_EQ(buffer.Runs(), c.spans) << c.name;
        EXPECT_TRUE(buffer.UntouchedOutside(0, 31, 0, 23)) << c.name;
    }
}

TEST(GfxlibFilledPolygon, SixteenBitFormFillsTheSameRowsInWords) {
    const int rowWords = 32;
    for (FillCase c : FillCases()) {
        std::vector<unsigned short> words(rowWords * 24, 0);
        // The colour is wider than a word: 0x1ABCD must arrive as its low 16 bits, 0xABCD.
        POLYGON2D_TYP poly = MakePolygon(c.pos_x, c.pos_y, c.vertices, 0x1ABCD);
        // A pitch of 65 bytes still gives rows of 32 words.
        Draw_Filled_Polygon2D16(&poly, reinterpret_cast<unsigned char*>(words.data()), 65);
        // Painted words are folded into spans: a word extends the last run if it is on the same
        // row and directly to its right, otherwise it starts a new one. A hole in a row therefore
        // shows up as an additional run and fails the comparison.
        std::vector<Span> runs;
        for (int y = 0; y < 24; y++) {
            for (int x = 0; x < rowWords; x++) {
                unsigned short w = words[x + y * rowWords];
                if (w == 0) continue;
                EXPECT_EQ(w, 0xABCD);
                if (!runs.empty() && runs.back().row == y && runs.back().last == x - 1)
                    runs.back().last = x;
                else
                    runs.push_back({y, x, x});
            }
        }
        EXPECT_EQ(runs, c.spans) << c.name;
    }
}

// The null vertex pointer means that both fillers have to look at the count before they read a
// vertex. The ranges 0..-1 are empty, so the final check covers the whole buffer.
TEST(GfxlibFilledPolygon, DrawsNothingWithoutVertices) {
    GuardedBuffer buffer(16, 16);
    std::vector<POLYVERTEX2D_TYP> none;
    POLYGON2D_TYP poly = MakePolygon(5, 5, none);
    poly.vertices = nullptr;
    Draw_Filled_Polygon2D(&poly, buffer.Origin(), buffer.Pitch());
    Draw_Filled_Polygon2D16(&poly, buffer.Origin(), buffer.Pitch());
    EXPECT_TRUE(buffer.UntouchedOutside(0, -1, 0, -1));
}

TEST(GfxlibPolygonOutline, DrawsEveryEdgeAndClosesFromTheFirstVertex) {
    // The closing edge runs from vertex 0 to vertex 2: walked the other way it would take other pixels.
    std::vector<POLYVERTEX2D_TYP> vertices = {{0, 0}, {2, 5}, {4, 1}};
    GuardedBuffer outline(32, 24);
    POLYGON2D_TYP poly = MakePolygon(10, 10, vertices);
    EXPECT_EQ(Draw_Polygon2D(&poly, outline.Origin(), outline.Pitch()), 1);

    GuardedBuffer expected(32, 24);
    Draw_Line(10, 10, 12, 15, 6, expected.Origin(), expected.Pitch());
    Draw_Line(12, 15, 14, 11, 6, expected.Origin(), expected.Pitch());
    Draw_Line(10, 10, 14, 11, 6, expected.Origin(), expected.Pitch());
    EXPECT_EQ(outline.Runs(), expected.Runs());

    // This outline closes from vertex 2 back to vertex 0. The two results must differ, otherwise
    // the comparison above would pass for either direction of the closing edge.
    GuardedBuffer reversed(32, 24);
    Draw_Line(14, 11, 10, 10, 6, reversed.Origin(), reversed.Pitch());
    Draw_Line(10, 10, 12, 15, 6, reversed.Origin(), reversed.Pitch());
    Draw_Line(12, 15, 14, 11, 6, reversed.Origin(), reversed.Pitch());
    EXPECT_NE(outline.Runs(), reversed.Runs());
}

// All three corners, (-10, -10), (50, 0) and (20, 50), lie outside the buffer, so whatever is
// painted comes from cut edges. The clip rectangle has to be narrowed to the 32 by 24 buffer
// first, since the drawer relies on it and not on the buffer's size.
TEST(GfxlibPolygonOutline, ClipsEachEdge) {
    ClipRectGuard restore;
    ClipRectGuard::Set(0, 31, 0, 23);
    std::vector<POLYVERTEX2D_TYP> vertices = {{-20, -20}, {40, -10}, {10, 40}};
    GuardedBuffer buffer(32, 24);
    POLYGON2D_TYP poly = MakePolygon(10, 10, vertices);
    EXPECT_EQ(Draw_Polygon2D(&poly, buffer.Origin(), buffer.Pitch()), 1);
    EXPECT_GT(buffer.CountPainted(), 0);
    EXPECT_TRUE(buffer.UntouchedOutside(0, 31, 0, 23));
}

TEST(GfxlibPolygonOutline, StateZeroOrNoVertexDrawsNothing) {
    std::vector<POLYVERTEX2D_TYP> vertices = {{0, 0}, {5, 0}, {0, 5}};
    GuardedBuffer buffer(16, 16);
    POLYGON2D_TYP poly = MakePolygon(2, 2, vertices);
    poly.state = 0;
    EXPECT_EQ(Draw_Polygon2D(&poly, buffer.Origin(), buffer.Pitch()), 0);
    EXPECT_EQ(Draw_Polygon2D16(&poly, buffer.Origin(), buffer.Pitch()), 0);

    // State goes back to 1 so that the missing vertices are the sole reason for the refusal.
    poly.state = 1;
    poly.vertex_count = 0;
    poly.vertices = nullptr;
    EXPECT_EQ(Draw_Polygon2D(&poly, buffer.Origin(), buffer.Pitch()), 0);
    EXPECT_TRUE(buffer.UntouchedOutside(0, -1, 0, -1));
}

// Positions are cut, not rounded: 4 + 1.5 gives column 5 and 4 + 2.75 gives row 6.
TEST(GfxlibPolygonOutline, OneVertexDrawsOnePoint) {
    std::vector<POLYVERTEX2D_TYP> vertices = {{1.5f, 2.75f}};
    GuardedBuffer buffer(16, 16);
    POLYGON2D_TYP poly = MakePolygon(4, 4, vertices);
    EXPECT_EQ(Draw_Polygon2D(&poly, buffer.Origin(), buffer.Pitch()), 1);
    EXPECT_EQ(buffer.Runs(), (std::vector<Span>{{6, 5, 5}}));
}

// The edge runs from (2, 1) to (5, 1). With a pitch of 32 bytes a row holds 16 words, so words 18
// to 21 are painted.
TEST(GfxlibPolygonOutline, SixteenBitFormDrawsWords) {
    ClipRectGuard restore;
    ClipRectGuard::Set(0, 15, 0, 7);
    std::vector<POLYVERTEX2D_TYP> vertices = {{0, 0}, {3, 0}};
    std::vector<unsigned short> words(16 * 8, 0);
    POLYGON2D_TYP poly = MakePolygon(2, 1, vertices, 0x7E0);
    EXPECT_EQ(Draw_Polygon2D16(&poly, reinterpret_cast<unsigned char*>(words.data()), 32), 1);
    for (int i = 0; i < 16 * 8; i++) {
        bool onEdge = i / 16 == 1 && i % 16 >= 2 && i % 16 <= 5;
        EXPECT_EQ(words[i], onEdge ? 0x7E0 : 0) << "word " << i;
    }
}

// The box starts from offset 0, so it reaches the reference point even when all vertices lie on
// one side: offsets 2 and 5 give 0..5, not 2..5. The position (100, 100) does not enter the
// result.
TEST(GfxlibBoundingBox, AlwaysHoldsTheReferencePoint) {
    struct Case {
        std::vector<POLYVERTEX2D_TYP> vertices;
        float min_x, max_x, min_y, max_y;
    };
    const std::vector<Case> cases = {
        {{{2, 3}, {5, 7}}, 0, 5, 0, 7},
        {{{-5, -4}, {5, -4}, {5, 4}, {-5, 4}}, -5, 5, -4, 4},
        {{{-2.5f, -1}, {-1, -3.25f}}, -2.5f, 0, -3.25f, 0},
    };
    for (Case c : cases) {
        POLYGON2D_TYP poly = MakePolygon(100, 100, c.vertices);
        // The value 99 is no expected bound, so an output that is left unwritten fails.
        float min_x = 99, max_x = 99, min_y = 99, max_y = 99;
        EXPECT_EQ(Find_Bounding_Box_Poly2D(&poly, min_x, max_x, min_y, max_y), 1);
        EXPECT_EQ(min_x, c.min_x);
        EXPECT_EQ(max_x, c.max_x);
        EXPECT_EQ(min_y, c.min_y);
        EXPECT_EQ(max_y, c.max_y);
    }
}

// Four different starting values reveal an output that is written or swapped despite the refusal.
TEST(GfxlibBoundingBox, EmptyPolygonLeavesTheOutputs) {
    std::vector<POLYVERTEX2D_TYP> none;
    POLYGON2D_TYP poly = MakePolygon(0, 0, none);
    float min_x = 1, max_x = 2, min_y = 3, max_y = 4;
    EXPECT_EQ(Find_Bounding_Box_Poly2D(&poly, min_x, max_x, min_y, max_y), 0);
    EXPECT_EQ(min_x, 1);
    EXPECT_EQ(max_x, 2);
    EXPECT_EQ(min_y, 3);
    EXPECT_EQ(max_y, 4);
}

}  // namespace
