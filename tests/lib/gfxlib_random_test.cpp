// Randomised checks of the clipped raster routines with a fixed seed: lines, triangles and convex
// polygons with random vertices are drawn into a buffer with guard bytes round a random clip
// rectangle, and nothing may be written outside it. Clip_Line's results must lie inside the
// rectangle and on the original segment within one pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "RasterBuffer.h"
#include "gfxlib.h"

namespace {

// A small deterministic generator (splitmix64), the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // The state moves on by an odd constant and so visits all 64-bit values before it repeats; the
    // shifts and multiplications scramble a copy. Every seed works, zero included.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// Uniform in lo..hi inclusive.
    int Between(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    // Requires a positive n, since it divides by it.
    bool OneIn(int n) { return Next() % static_cast<uint64_t>(n) == 0; }

private:
    uint64_t state_;
};

// Both limits are inclusive, so equal limits still hold one column or row, and a minimum above its
// maximum holds nothing.
struct ClipRect {
    int minX, maxX, minY, maxY;
    bool Holds(int x, int y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Stray writes up to this many pixels beyond an edge still land in memory that the checks can
// inspect.
constexpr int kGuard = 40;

// Each round picks a rectangle with NewClip, draws, and then calls WroteOnlyInside, which also
// resets the buffer for the next draw. The generator is a member, so each test starts from the
// same seed and does not depend on which tests ran before. An additional random draw inside a test
// changes all the values after it.
class GfxlibRandomised : public ::testing::Test {
protected:
    // A random clip rectangle inside the buffer, made current.
    ClipRect NewClip() {
        // The two ends come in either order and are sorted below, so the rectangle is never empty
        // but can shrink to a single pixel. The initialisers run from left to right, which keeps
        // the sequence of draws reproducible.
        int x0 = random_.Between(0, kWidth - 1), x1 = random_.Between(0, kWidth - 1);
        int y0 = random_.Between(0, kHeight - 1), y1 = random_.Between(0, kHeight - 1);
        ClipRect clip = {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
        ClipRectGuard::Set(clip.minX, clip.maxX, clip.minY, clip.maxY);
        return clip;
    }

    // A coordinate in lo..hi, landing on one of the clip edges now and then, where rounding bites.
    int Coordinate(int lo, int hi, int edgeLo, int edgeHi) {
        // Four of the eight outcomes land on an edge or within two pixels of it, on either side;
        // the other four use the full range.
        switch (random_.Between(0, 7)) {
            case 0:
                return edgeLo;
            case 1:
                return edgeHi;
            case 2:
                return edgeLo + random_.Between(-2, 2);
            case 3:
                return edgeHi + random_.Between(-2, 2);
            default:
                return random_.Between(lo, hi);
        }
    }

    // True when nothing outside the rectangle changed; then the buffer is cleared again.
    ::testing::AssertionResult WroteOnlyInside(const ClipRect& r) {
        // The answer has to be taken before the buffer is cleared. Clearing happens on failure
        // too, so a stray pixel is not reported again by a later check.
        bool clean = buffer_.UntouchedOutside(r.minX, r.maxX, r.minY, r.maxY);
        buffer_.Clear();
        if (clean) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "wrote outside the clip rectangle " << r.minX << ".." << r.maxX
                                             << " x " << r.minY << ".." << r.maxY;
    }

    Random random_{20240611};
    GuardedBuffer buffer_{kWidth, kHeight, kGuard};
    // NewClip changes the library's global rectangle; this member puts the old one back when the
    // fixture is destroyed, so other tests are not affected.
    ClipRectGuard restoreClip_;
};

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double lengthSquared = dx * dx + dy * dy;
    // The factor t is the position of the projected point along the segment, 0 at one end and 1 at
    // the other. It is limited to that range so that points beyond an end are measured to the end
    // itself. A segment of length zero uses t = 0, which avoids the division and gives the
    // distance to its single point.
    double t = lengthSquared > 0 ? ((px - ax) * dx + (py - ay) * dy) / lengthSquared : 0;
    t = std::max(0.0, std::min(1.0, t));
    double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

TEST_F(GfxlibRandomised, ClipLineKeepsToTheRectangleAndTheSegment) {
    int accepted = 0;
    for (int i = 0; i < 40000; i++) {
        ClipRect clip = NewClip();
        int x1 = Coordinate(-150, 210, clip.minX, clip.maxX), y1 = Coordinate(-150, 200, clip.minY, clip.maxY);
        int x2 = Coordinate(-150, 210, clip.minX, clip.maxX), y2 = Coordinate(-150, 200, clip.minY, clip.maxY);
        // Clip_Line overwrites its arguments, so it gets copies, and the originals remain for the
        // comparison and the messages.
        int cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
        int result = Clip_Line(cx1, cy1, cx2, cy2);
        if (result == 0) {
            // A rejected segment must come back unchanged, even if a cut was tried before the
            // rejection.
            ASSERT_TRUE(cx1 == x1 && cy1 == y1 && cx2 == x2 && cy2 == y2);
            continue;
        }
        accepted++;
        ASSERT_TRUE(clip.Holds(cx1, cy1) && clip.Holds(cx2, cy2))
            << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
        // Cut ends are whole pixels and need not lie exactly on the segment, so a distance of up
        // to one pixel is accepted.
        ASSERT_LE(DistanceToSegment(cx1, cy1, x1, y1, x2, y2), 1.0)
            << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ") first end (" << cx1 << ", " << cy1 << ")";
        ASSERT_LE(DistanceToSegment(cx2, cy2, x1, y1, x2, y2), 1.0)
            << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ") second end (" << cx2 << ", " << cy2
            << ")";
    }
    // Without a minimum, a clipper that rejected everything would pass the loop above.
    EXPECT_GT(accepted, 5000);  // the sample exercises the accepting paths too
}

TEST_F(GfxlibRandomised, ClippedLinesAndSpansStayInside) {
    for (int i = 0; i < 20000; i++) {
        ClipRect clip = NewClip();
        int x1 = Coordinate(-150, 210, clip.minX, clip.maxX), y1 = Coordinate(-150, 200, clip.minY, clip.maxY);
        int x2 = Coordinate(-150, 210, clip.minX, clip.maxX), y2 = Coordinate(-150, 200, clip.minY, clip.maxY);
        Draw_Clip_Line(x1, y1, x2, y2, 1 + i % 200, buffer_.Origin(), buffer_.Pitch());
        ASSERT_TRUE(WroteOnlyInside(clip)) << "Draw_Clip_Line (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2
                                           << ")";
        // The buffer is checked and cleared after each drawer, so a failure names the routine that
        // caused it. The ends are passed in random order, which means the spans are also tried
        // with the first end beyond the second.
        HLine(x1, x2, y1, 7, buffer_.Origin(), buffer_.Pitch());
        ASSERT_TRUE(WroteOnlyInside(clip)) << "HLine(" << x1 << ", " << x2 << ", " << y1 << ")";
        VLine(y1, y2, x1, 7, buffer_.Origin(), buffer_.Pitch());
        ASSERT_TRUE(WroteOnlyInside(clip)) << "VLine(" << y1 << ", " << y2 << ", " << x1 << ")";
    }
}

TEST_F(GfxlibRandomised, SixteenBitClippedLinesStayInside) {
    // A word buffer with a guard of kGuard words all round, compared against its pristine copy.
    const int rowWords = kWidth + 2 * kGuard;
    // A row has 64 + 2 * 40 = 144 words and there are 48 + 2 * 40 = 128 rows. Pixel (0, 0) is
    // therefore word 40 + 40 * 144 = 5800, and the pitch passed on is 288 bytes. The fill value
    // differs from the drawn 0x1234, so each painted word can be recognised.
    std::vector<unsigned short> words(static_cast<size_t>(rowWords) * (kHeight + 2 * kGuard), 0xEEEE);
    unsigned char* origin = reinterpret_cast<unsigned char*>(words.data() + kGuard + kGuard * rowWords);
    for (int i = 0; i < 10000; i++) {
        ClipRect clip = NewClip();
        int x1 = Coordinate(-150, 210, clip.minX, clip.maxX), y1 = Coordinate(-150, 200, clip.minY, clip.maxY);
        int x2 = Coordinate(-150, 210, clip.minX, clip.maxX), y2 = Coordinate(-150, 200, clip.minY, clip.maxY);
        Draw_Clip_Line16(x1, y1, x2, y2, 0x1234, origin, rowWords * 2);
        VLine16(y1, y2, x1, 0x1234, origin, rowWords * 2);
        for (int y = -kGuard; y < kHeight + kGuard; y++) {
            for (int x = -kGuard; x < kWidth + kGuard; x++) {
                unsigned short& w = words[(x + kGuard) + (y + kGuard) * rowWords];
                if (w == 0xEEEE) continue;
                ASSERT_TRUE(clip.Holds(x, y)) << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ") wrote ("
                                              << x << ", " << y << ")";
                // Restoring just the painted words readies the buffer for the next round without
                // refilling it.
                w = 0xEEEE;
            }
        }
    }
}

TEST_F(GfxlibRandomised, TrianglesStayInside) {
    // Both triangle drawers have the same signature, so one loop runs each of them on the same
    // triangle and clip rectangle.
    typedef void (*Driver)(int, int, int, int, int, int, int, unsigned char*, int);
    const Driver drivers[] = {Draw_Triangle_2D, Draw_TriangleFP_2D};
    const char* names[] = {"Draw_Triangle_2D", "Draw_TriangleFP_2D"};
    int painted = 0;
    for (int i = 0; i < 20000; i++) {
        ClipRect clip = NewClip();
        // Small triangles near the edges as well as large ones across the rectangle.
        int spread = random_.OneIn(2) ? 8 : 120;
        int cx = Coordinate(-20, kWidth + 20, clip.minX, clip.maxX);
        int cy = Coordinate(-20, kHeight + 20, clip.minY, clip.maxY);
        int v[6];
        for (int k = 0; k < 3; k++) {
            // Each coordinate has a one in three chance of being drawn independently of the
            // centre, which mixes in long, thin and flat triangles.
            v[2 * k] = random_.OneIn(3) ? Coordinate(-40, kWidth + 40, clip.minX, clip.maxX)
                                        : cx + random_.Between(-spread, spread);
            v[2 * k + 1] = random_.OneIn(3) ? Coordinate(-40, kHeight + 40, clip.minY, clip.maxY)
                                            : cy + random_.Between(-spread, spread);
        }
        for (int d = 0; d < 2; d++) {
            drivers[d](v[0], v[1], v[2], v[3], v[4], v[5], 9, buffer_.Origin(), buffer_.Pitch());
            // This counts draws that painted something, not pixels, and must come before
            // WroteOnlyInside, which clears the buffer. The total below is out of 40000 draws.
            painted += buffer_.CountPainted() > 0;
            ASSERT_TRUE(WroteOnlyInside(clip)) << names[d] << " (" << v[0] << ", " << v[1] << "), (" << v[2] << ", "
                                               << v[3] << "), (" << v[4] << ", " << v[5] << ")";
        }
    }
    EXPECT_GT(painted, 5000);
}

// Convex hull of integer points (monotone chain), strictly convex: collinear points are dropped.
std::vector<POLYVERTEX2D_TYP> ConvexHull(std::vector<std::pair<int, int>> points) {
    // The sweep needs the points ordered by x and then y, and duplicates have to go before the
    // count is checked.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return {};
    auto cross = [](std::pair<int, int> o, std::pair<int, int> a, std::pair<int, int> b) {
        // The result is positive for a left turn at a, negative for a right turn and 0 for points
        // on one line. For (0, 0), (1, 1), (2, 2) it is 1*2 - 1*2 = 0, so the middle point is
        // dropped.
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    // Both chains are written into one array, and twice the number of points is room enough for
    // them.
    std::vector<std::pair<int, int>> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); i++) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) k--;
        hull[k++] = points[i];
    }
    // The second chain walks back to the first point. The limit t keeps it from removing points of
    // the finished first chain, whose last point it starts from.
    for (size_t i = points.size() - 1, t = k + 1; i > 0; i--) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) k--;
        hull[k++] = points[i - 1];
    }
    // The walk ends on the starting point, which is already in slot 0, so the repeated last entry
    // is cut off. Points that all lie on one line leave just their two ends.
    hull.resize(k - 1);
    std::vector<POLYVERTEX2D_TYP> vertices;
    for (const auto& p : hull) vertices.push_back({static_cast<float>(p.first), static_cast<float>(p.second)});
    return vertices;
}

TEST_F(GfxlibRandomised, ConvexPolygonFillStaysInItsBox) {
    int filled = 0;
    for (int i = 0; i < 20000; i++) {
        ClipRect clip = NewClip();
        // The filler does not clip: its contract is a convex polygon with every vertex in the buffer.
        int pos_x = random_.Between(clip.minX, clip.maxX), pos_y = random_.Between(clip.minY, clip.maxY);
        std::vector<std::pair<int, int>> points;
        int n = random_.Between(3, 9);
        // Points are picked inside the clip rectangle and stored relative to the position, so
        // adding the position back always gives a pixel in the buffer.
        for (int k = 0; k < n; k++)
            points.push_back({random_.Between(clip.minX, clip.maxX) - pos_x, random_.Between(clip.minY, clip.maxY) - pos_y});
        std::vector<POLYVERTEX2D_TYP> vertices = ConvexHull(points);
        if (vertices.empty()) continue;
        // The hull has a fixed winding and starts at its leftmost point. Reversing and rotating it
        // lets the filler meet both windings and different first vertices.
        if (random_.OneIn(2)) std::reverse(vertices.begin(), vertices.end());
        std::rotate(vertices.begin(), vertices.begin() + random_.Between(0, static_cast<int>(vertices.size()) - 1),
                    vertices.end());

        POLYGON2D_TYP poly = {1, static_cast<int>(vertices.size()), pos_x, pos_y, 0, 0, 5, vertices.data()};
        // The box starts inverted, so the first vertex sets all four limits.
        ClipRect box = {kWidth, -1, kHeight, -1};
        for (const auto& v : vertices) {
            // The offsets are whole numbers held as floats, so the conversion back to int is
            // exact.
            int x = pos_x + static_cast<int>(v.x), y = pos_y + static_cast<int>(v.y);
            box = {std::min(box.minX, x), std::max(box.maxX, x), std::min(box.minY, y), std::max(box.maxY, y)};
        }
        Draw_Filled_Polygon2D(&poly, buffer_.Origin(), buffer_.Pitch());
        filled += buffer_.CountPainted() > 0;
        // The check uses the polygon's own box, which is at least as tight as the clip rectangle,
        // so a span that runs too wide is caught even in the middle of the buffer.
        ASSERT_TRUE(WroteOnlyInside(box)) << "polygon " << i << " with " << vertices.size() << " vertices";
    }
    EXPECT_GT(filled, 5000);
}

TEST_F(GfxlibRandomised, PolygonOutlinesStayInside) {
    for (int i = 0; i < 10000; i++) {
        ClipRect clip = NewClip();
        std::vector<POLYVERTEX2D_TYP> vertices;
        int n = random_.Between(1, 8);
        for (int k = 0; k < n; k++) {
            // Offsets run from -150 to 150 in steps of a half, so the conversion of fractions to
            // pixels is exercised on both sides of zero.
            vertices.push_back({static_cast<float>(random_.Between(-300, 300)) / 2.0f,
                                static_cast<float>(random_.Between(-300, 300)) / 2.0f});
        }
        POLYGON2D_TYP poly = {1, n, random_.Between(-20, kWidth + 20), random_.Between(-20, kHeight + 20), 0, 0, 3,
                              vertices.data()};
        // The result is 1 even if the outline lies wholly outside the rectangle, because it
        // depends on the state and the vertex count and not on what was painted.
        ASSERT_EQ(Draw_Polygon2D(&poly, buffer_.Origin(), buffer_.Pitch()), 1);
        ASSERT_TRUE(WroteOnlyInside(clip)) << "outline " << i;
    }
}

}  // namespace
