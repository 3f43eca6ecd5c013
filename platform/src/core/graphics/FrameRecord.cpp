// Frame records and their damage: conservative bounds, the sequence match between two frames'
// operations, and the merge of the changed operations' bounds into a few disjoint rectangles.

#include "graphics/FrameRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Host {
namespace Graphics {
namespace detail {





namespace {

// FNV-1a, fed field by field.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; i++) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <typename T>
    void Value(T v) {
        Bytes(&v, sizeof v);
    }
};

// Logical bounds, padded by pad logical pixels, as device pixels at scale with two more for rounding.
DeviceRect ToDevice(double left, double top, double right, double bottom, double pad, double scale) {
    const int slack = 2;
    return DeviceRect(static_cast<int>(std::floor((left - pad) * scale)) - slack,
                      static_cast<int>(std::floor((top - pad) * scale)) - slack,
                      static_cast<int>(std::ceil((right + pad) * scale)) + slack,
                      static_cast<int>(std::ceil((bottom + pad) * scale)) + slack);
}

bool Equal(const DrawRecord& a, const DrawRecord& b) { return a.hash == b.hash && SamePixels(a, b); }

}  // namespace

void DrawRecord::Seal() {
    Hasher h;
    h.Value(static_cast<uint8_t>(kind));
    h.Value(bounds.left);
    h.Value(bounds.top);
    h.Value(bounds.right);
    h.Value(bounds.bottom);
    h.Value(argb);
    h.Value(reinterpret_cast<uintptr_t>(picture));
    h.Value(pictureStamp);
    h.Value(place.x);
    h.Value(place.y);
    h.Value(place.width);
    h.Value(place.height);
    h.Value(fontStyle);
    h.Value(fontSize);
    h.Bytes(text.data(), text.size());
    h.Value(lineWidth);
    for (const Point& p : points) {
        h.Value(p.x);
        h.Value(p.y);
    }
    hash = h.h;
}

bool SamePixels(const DrawRecord& a, const DrawRecord& b) {
    if (a.kind != b.kind || a.bounds != b.bounds || a.argb != b.argb || a.picture != b.picture || a.pictureStamp != b.pictureStamp ||
        a.place.x != b.place.x || a.place.y != b.place.y || a.place.width != b.place.width ||
        a.place.height != b.place.height || a.fontStyle != b.fontStyle || a.fontSize != b.fontSize ||
        a.text != b.text || a.lineWidth != b.lineWidth || a.points.size() != b.points.size())
        return false;
    for (size_t i = 0; i < a.points.size(); i++) {
        if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y) return false;
    }
    return true;
}

DeviceRect PictureBounds(const Rectangle& logical, double scale) {
    // A picture lands on whole device pixels near its rounded corner, its side rounded too.
    return ToDevice(logical.x, logical.y, static_cast<double>(logical.x) + logical.width,
                    static_cast<double>(logical.y) + logical.height, 0.0, scale);
}

DeviceRect TextBounds(const Point& point, int fontSize, const std::string& utf8, double scale) {
    // The text's top-left is at point. No glyph of a sans face advances more than 1.25 em, and none
    // reaches more than half an em above the top or below one and a half ems; the outline adds up to
    // two pixels and the picture it is drawn from one more. Bytes outnumber characters in UTF-8.
    const double em = fontSize;
    const double pad = 4.0;
    return ToDevice(point.x - 0.3 * em, point.y - 0.5 * em, point.x + 1.25 * em * static_cast<double>(utf8.size()),
                    point.y + 1.5 * em, pad, scale);
}

namespace {

DeviceRect BoundsOfPoints(const Point* points, size_t count, int lineWidth, double scale) {
    if (count == 0) return DeviceRect();
    int left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (size_t i = 1; i < count; i++) {
        left = std::min(left, points[i].x);
        top = std::min(top, points[i].y);
        right = std::max(right, points[i].x);
        bottom = std::max(bottom, points[i].y);
    }
    // Half the width either side of the path (round joins stay within it; butt caps add nothing), the
    // half-pixel offset of odd widths, and a pixel of antialiasing.
    return ToDevice(left, top, right, bottom, lineWidth / 2.0 + 2.0, scale);
}

}  // namespace

DeviceRect LineBounds(const std::vector<Point>& points, int lineWidth, double scale) {
    return BoundsOfPoints(points.data(), points.size(), lineWidth, scale);
}

DeviceRect ReachWithin(const DrawRecord& op, const DeviceRect& r, double scale) {
    DeviceRect part = Intersection(r, op.bounds);
    if (op.kind != DrawKind::kLines || part.IsEmpty()) return part;
    // Each line shades only pixels within its own bounds (a join lies within both of its lines').
    DeviceRect reached;
    for (size_t i = 0; i + 1 < op.points.size(); i += 2)
        reached = BoundingUnion(reached, Intersection(part, BoundsOfPoints(&op.points[i], 2, op.lineWidth, scale)));
    return reached;
}

std::vector<int> MatchOperations(const std::vector<DrawRecord>& last, const std::vector<DrawRecord>& now) {
    std::vector<int> match(now.size(), -1);
    const size_t n = last.size(), m = now.size();
    size_t prefix = 0;
    while (prefix < n && prefix < m && Equal(last[prefix], now[prefix])) {
        match[prefix] = static_cast<int>(prefix);
        prefix++;
    }
    size_t suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && Equal(last[n - 1 - suffix], now[m - 1 - suffix])) {
        match[m - 1 - suffix] = static_cast<int>(n - 1 - suffix);
        suffix++;
    }
    const size_t rows = n - prefix - suffix, cols = m - prefix - suffix;
    // Beyond this the table costs more than repainting: the middle counts as changed.
    const size_t kMaxCells = size_t(1) << 20;
    if (rows == 0 || cols == 0 || (rows + 1) * (cols + 1) > kMaxCells) return match;
    // lengths[i][j]: longest common subsequence of last's middle from i and now's middle from j.
    std::vector<uint32_t> lengths((rows + 1) * (cols + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return lengths[i * (cols + 1) + j]; };
    for (size_t i = rows; i-- > 0;) {
        for (size_t j = cols; j-- > 0;) {
            at(i, j) = Equal(last[prefix + i], now[prefix + j]) ? at(i + 1, j + 1) + 1
                                                                 : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    size_t i = 0, j = 0;
    while (i < rows && j < cols) {
        if (Equal(last[prefix + i], now[prefix + j])) {
            match[prefix + j] = static_cast<int>(prefix + i);
            i++;
            j++;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            i++;
        } else {
            j++;
        }
    }
    return match;
}

namespace {

// Pixels a rectangle around both would cover beyond the two.
long long MergeExtra(const DeviceRect& a, const DeviceRect& b) {
    return BoundingUnion(a, b).Area() - (a.Area() + b.Area() - Intersection(a, b).Area());
}

// Adds r to disjoint rectangles, first taking in every one it overlaps or is cheaper merged with
// (again for what the grown rectangle then meets), so that they stay disjoint.
void Absorb(std::vector<DeviceRect>& kept, DeviceRect r) {
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t i = 0; i < kept.size();) {
            if (Overlap(r, kept[i]) || MergeExtra(r, kept[i]) <= kRectangleCost) {
                r = BoundingUnion(r, kept[i]);
                kept[i] = kept.back();
                kept.pop_back();
                grew = true;
            } else {
                i++;
            }
        }
    }
    kept.push_back(r);
}

}  // namespace

std::vector<DeviceRect> MergeRects(std::vector<DeviceRect> rects, int width, int height) {
    const DeviceRect surface(0, 0, width, height);
    std::vector<DeviceRect> kept;
    kept.reserve(rects.size());
    for (const DeviceRect& r : rects) {
        DeviceRect cut = Intersection(r, surface);
        if (!cut.IsEmpty()) Absorb(kept, cut);
    }
    // Too many: the pair whose merge adds the fewest pixels goes together, until few enough.
    while (kept.size() > kMaxDamageRects) {
        size_t bestI = 0, bestJ = 1;
        long long bestExtra = MergeExtra(kept[0], kept[1]);
        for (size_t i = 0; i < kept.size(); i++) {
            for (size_t j = i + 1; j < kept.size(); j++) {
                long long extra = MergeExtra(kept[i], kept[j]);
                if (extra < bestExtra) {
                    bestExtra = extra;
                    bestI = i;
                    bestJ = j;
                }
            }
        }
        DeviceRect merged = BoundingUnion(kept[bestI], kept[bestJ]);
        kept.erase(kept.begin() + static_cast<long>(bestJ));
        kept.erase(kept.begin() + static_cast<long>(bestI));
        Absorb(kept, merged);
    }
    return kept;
}

std::vector<DeviceRect> Damage(const FrameRecord* last, const FrameRecord& now) {
    const DeviceRect whole(0, 0, now.width, now.height);
    auto beginsWithFill = [](const FrameRecord& f) { return f.ops.empty() || f.ops.front().kind == DrawKind::kFill; };
    if (!last || last->width != now.width || last->height != now.height || last->scale != now.scale ||
        !beginsWithFill(*last) || !beginsWithFill(now))
        return whole.IsEmpty() ? std::vector<DeviceRect>() : std::vector<DeviceRect>{whole};
    std::vector<int> match = MatchOperations(last->ops, now.ops);
    std::vector<bool> lastMatched(last->ops.size(), false);
    std::vector<DeviceRect> changed;
    for (size_t j = 0; j < now.ops.size(); j++) {
        if (match[j] >= 0)
            lastMatched[static_cast<size_t>(match[j])] = true;
        else
            changed.push_back(now.ops[j].bounds);
    }
    for (size_t i = 0; i < last->ops.size(); i++) {
        if (!lastMatched[i]) changed.push_back(last->ops[i].bounds);
    }
    return MergeRects(std::move(changed), now.width, now.height);
}

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
