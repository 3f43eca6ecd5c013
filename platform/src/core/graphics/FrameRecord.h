// A frame's drawing operations as records, and the damage between two frames: the device-pixel
// rectangles outside of which the two frames' pixels are provably the same. Pure data and arithmetic:
// the canvas front end fills the records, a backend replays them. Depends on Host/Graphics.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Graphics.h"

namespace Host {
namespace Graphics {
namespace detail {

/// A rectangle of device pixels, right and bottom excluded.
struct DeviceRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    DeviceRect() = default;
    DeviceRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    bool IsEmpty() const { return right <= left || bottom <= top; }
    long long Area() const { return IsEmpty() ? 0 : static_cast<long long>(right - left) * (bottom - top); }
    bool operator==(const DeviceRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const DeviceRect& o) const { return !(*this == o); }
};

inline DeviceRect Intersection(const DeviceRect& a, const DeviceRect& b) {
    DeviceRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                 a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    return r.IsEmpty() ? DeviceRect() : r;
}

/// The smallest rectangle holding both (either may be empty).
inline DeviceRect BoundingUnion(const DeviceRect& a, const DeviceRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return DeviceRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                      a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
}

inline bool Overlap(const DeviceRect& a, const DeviceRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom && !a.IsEmpty() &&
           !b.IsEmpty();
}

enum class DrawKind : uint8_t {
    kFill,           // the whole target in one colour (Canvas::Clear)
    kPicture,        // a bitmap at natural size
    kScaledPicture,  // a bitmap scaled to a rectangle
    kText,           // outlined text
    kLines,          // consecutive lines of one width and colour, stroked as one path
};

/// One drawing operation: what a backend needs to draw it again, and the device pixels it can touch.
/// Two records with the same fields put the same pixels into the same place (SamePixels).
struct DrawRecord {
    DrawKind kind = DrawKind::kFill;
    DeviceRect bounds;                // every device pixel the operation may change
    uint32_t argb = 0;                // fill, text and line colour
    const void* picture = nullptr;    // the picture's pixels (kept alive while a record refers to them)
    uint64_t pictureStamp = 0;        // their version: changes whenever they do
    Rectangle place;                  // picture: point and logical size; scaled: the rectangle; text: point
    int fontStyle = 0;
    int fontSize = 0;
    std::string text;  // UTF-8
    int lineWidth = 0;
    std::vector<Point> points;  // lines: from, to, from, to, ...
    uint64_t hash = 0;          // of everything above; set by Seal
    /// Works out hash; call once the record is complete.
    void Seal();
};

/// True when a and b draw the same pixels at the same place: every field that decides them is equal.
bool SamePixels(const DrawRecord& a, const DrawRecord& b);

/// A frame drawn into one target: its size in device pixels, its output scale and its operations.
struct FrameRecord {
    int width = 0;  // device pixels
    int height = 0;
    double scale = 1.0;
    std::vector<DrawRecord> ops;
};

// Conservative device-pixel bounds of the operations, for a target at scale (device pixels per logical
// pixel). They reach a little past where anything lands: rounding of placements and sizes, filtered
// edges, antialiasing, line width and joins, the text's outline and glyphs that overhang their box.
DeviceRect PictureBounds(const Rectangle& logical, double scale);
/// An estimate from the font size and the text's length alone, for a backend that does not measure
/// its text (one that does gives the rectangle its drawn text covers to PictureBounds).
DeviceRect TextBounds(const Point& point, int fontSize, const std::string& utf8, double scale);
DeviceRect LineBounds(const std::vector<Point>& points, int lineWidth, double scale);

/// The part of r that op can change, in a target at scale: r cut to the operation's bounds, and for lines
/// to the bounds of the lines that come near r (a long curve of short lines reaches only a little of
/// most rectangles its bounds meet). Empty when the operation leaves r as it is.
DeviceRect ReachWithin(const DrawRecord& op, const DeviceRect& r, double scale);

/// For each operation of now, the index of the equal one of last it corresponds to, or -1: a longest
/// sequence of equal operations in the same order (common start and end first, the middle by longest
/// common subsequence; when the middle is too large to compare it counts as changed).
std::vector<int> MatchOperations(const std::vector<DrawRecord>& last, const std::vector<DrawRecord>& now);

/// What repainting a rectangle costs beyond its pixels, in pixels: rectangles merge when the merged one
/// costs less than the two.
constexpr long long kRectangleCost = 4096;
/// At most this many rectangles come out of Damage.
constexpr size_t kMaxDamageRects = 16;

/// Merges rectangles into at most kMaxDamageRects pairwise disjoint ones covering them, cut to the
/// surface (0, 0, width, height): two that overlap, or that one rectangle around both covers with at
/// most kRectangleCost pixels more, become that rectangle.
std::vector<DeviceRect> MergeRects(std::vector<DeviceRect> rects, int width, int height);

/// The device pixels where now may differ from last, as disjoint rectangles inside the target: the
/// bounds of every operation of either frame without an equal partner in the other. The whole target
/// when last is null, of another size or scale, or when either frame does not begin with a fill (which
/// sets every pixel whatever it held, so that the frame's pixels depend on its operations alone); empty
/// when nothing changed. Every pixel outside the result is covered by the same matched operations in the
/// same order in both frames, so it is the same.
std::vector<DeviceRect> Damage(const FrameRecord* last, const FrameRecord& now);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
