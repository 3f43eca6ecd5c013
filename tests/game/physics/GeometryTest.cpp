// Segment intersection and point-to-segment distance, with the exact results the float arithmetic gives.

#include <cmath>

#include "PhysicsTestSupport.h"

namespace physicstest {
namespace {

// The first segment runs from (x1, y1) to (x2, y2), the second from (x3, y3) to (x4, y4). The
// return value is compared exactly, so a meeting must give 1, not just any nonzero value.
struct LineCase {
    const char* name;
    float x1, y1, x2, y2, x3, y3, x4, y4;
    int meets;
    float ix, iy;  // only when they meet
};

// A shared end point counts as meeting, but parallel, collinear and zero-length segments do not,
// even where they share points. On the floor row the path meets y = 404 after 6 of its 30 pixels.
const LineCase kLineCases[] = {
    {"crossing diagonals", 0, 0, 10, 10, 0, 10, 10, 0, 1, 5, 5},
    {"touching at an end", 0, 0, 10, 0, 10, -5, 10, 5, 1, 10, 0},
    {"ball path crossing the floor", 400, 410, 400, 380, 0, 404, 800, 404, 1, 400, 404},
    {"parallel", 0, 0, 10, 0, 0, 1, 10, 1, 0, 0, 0},
    {"collinear and overlapping", 0, 0, 10, 0, 5, 0, 15, 0, 0, 0, 0},
    {"second segment of zero length on the first", 0, 0, 10, 0, 5, 0, 5, 0, 0, 0, 0},
    {"first segment of zero length on the second", 5, 0, 5, 0, 0, 0, 10, 0, 0, 0, 0},
    {"lines cross beyond the second segment", 0, 0, 10, 10, 0, 10, 4, 6, 0, 0, 0},
    {"lines cross beyond the first segment", 0, 0, 4, 4, 0, 10, 10, 0, 0, 0, 0},
};

TEST_F(PhysicsTest, LineToLineFindsTheMeetingPointOrLeavesTheOutputs) {
    // Differs from every expected coordinate, so a write to the outputs without a meeting shows
    // up.
    const float untouched = -123.5f;
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        float ix = untouched, iy = untouched;
        int meets = game->Compute_LineToLine(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, ix, iy);
        EXPECT_EQ(c.meets, meets);
        if (c.meets) {
            EXPECT_EQ(Bits(c.ix), Bits(ix));
            EXPECT_EQ(Bits(c.iy), Bits(iy));
        } else {
            EXPECT_EQ(Bits(untouched), Bits(ix));
            EXPECT_EQ(Bits(untouched), Bits(iy));
        }
    }
}

// Point p against the segment from a to b; t is the position of (cx, cy) along it, 0 at a and 1 at
// b.
struct PointCase {
    const char* name;
    float px, py, ax, ay, bx, by;
    float cx, cy, t, distance;
};

// From (0, 4) to the foot (2, 2). Must stay above the table, whose initialiser reads it.
const float kRootOfEight = static_cast<float>(std::sqrt(8.0));

// Off the line, t is not clamped: (-5, 3) gives t = -0.5 and distance 3, not the 5.83 to A. On the
// line it is clamped to the nearer end.
const PointCase kPointCases[] = {
    {"foot inside a horizontal segment", 5, 5, 0, 0, 10, 0, 5, 0, 0.5f, 5},
    {"foot before A: distance to the line", -5, 3, 0, 0, 10, 0, -5, 0, -0.5f, 3},
    {"on the line beyond B", 15, 0, 0, 0, 10, 0, 10, 0, 1, 5},
    {"on the line before A", -3, 0, 0, 0, 10, 0, 0, 0, 0, 3},
    {"on the segment", 4, 0, 0, 0, 10, 0, 4, 0, 0.4f, 0},
    {"on a vertical segment", 0, 4, 0, 0, 0, 10, 0, 4, 0.4f, 0},
    {"foot before A of a vertical segment", 3, -2, 0, 0, 0, 10, 0, -2, -0.2f, 3},
    {"foot on a diagonal", 0, 4, 0, 0, 4, 4, 2, 2, 0.5f, kRootOfEight},
    {"segment of zero length", 5, 7, 2, 3, 2, 3, 2, 3, 0, 5},
};

TEST_F(PhysicsTest, PointToLineGivesTheNearestPointItsParameterAndTheDistance) {
    for (const PointCase& c : kPointCases) {
        SCOPED_TRACE(c.name);
        // No row expects -1 in these, so an output left unwritten fails.
        float cx = -1, cy = -1, t = -1;
        float distance = game->Compute_PointToLine(c.px, c.py, c.ax, c.ay, c.bx, c.by, cx, cy, t);
        // Bits tells -0 from +0, so each zero in the table must come back positive.
        EXPECT_EQ(Bits(c.cx), Bits(cx)) << cx;
        EXPECT_EQ(Bits(c.cy), Bits(cy)) << cy;
        EXPECT_EQ(Bits(c.t), Bits(t)) << t;
        EXPECT_EQ(Bits(c.distance), Bits(distance)) << distance;
    }
}

}  // namespace
}  // namespace physicstest
