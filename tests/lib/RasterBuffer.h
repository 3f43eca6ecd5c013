// Test helpers for the raster routines: a frame buffer with guard bytes round it, runs of painted
// pixels read back per row, and a guard that restores the clip rectangle after a test.
#pragma once

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "gfxlib.h"

/// One run of painted pixels: row, first and last column, both inclusive.
struct Span {
    int row;
    int first;
    int last;
    bool operator==(const Span& o) const { return row == o.row && first == o.first && last == o.last; }
};

inline std::ostream& operator<<(std::ostream& out, const Span& s) {
    return out << s.row << ": " << s.first << ".." << s.last;
}

/// An 8-bit frame buffer of width x height pixels inside a border of guard pixels; Origin() is
/// pixel (0, 0) and Pitch() the row distance, so that writes outside the frame land in the guard.
class GuardedBuffer {
public:
    static constexpr unsigned char kBackground = 0;
    static constexpr unsigned char kGuard = 0xEE;

    GuardedBuffer(int width, int height, int guard = 16)
        : width_(width), height_(height), guard_(guard), pitch_(width + 2 * guard),
          bytes_(static_cast<size_t>(pitch_) * (height + 2 * guard), kGuard) {
        Clear();
    }

    unsigned char* Origin() { return bytes_.data() + guard_ + guard_ * pitch_; }
    int Pitch() const { return pitch_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    /// Pixel (x, y); x and y may reach into the guard.
    unsigned char At(int x, int y) const { return bytes_[guard_ + x + (guard_ + y) * pitch_]; }

    /// Fills the frame with kBackground and the guard with kGuard.
    void Clear() {
        std::fill(bytes_.begin(), bytes_.end(), kGuard);
        for (int y = 0; y < height_; y++) std::memset(Origin() + y * pitch_, kBackground, width_);
    }

    /// The runs of pixels that differ from kBackground inside the frame, row by row, left to right.
    std::vector<Span> Runs() const {
        std::vector<Span> runs;
        for (int y = 0; y < height_; y++) {
            int x = 0;
            while (x < width_) {
                if (At(x, y) == kBackground) {
                    x++;
                    continue;
                }
                int first = x;
                while (x < width_ && At(x, y) != kBackground) x++;
                runs.push_back({y, first, x - 1});
            }
        }
        return runs;
    }

    /// True when no pixel outside the rectangle left..right x top..bottom (inclusive) has been
    /// touched, guard included.
    bool UntouchedOutside(int left, int right, int top, int bottom) const {
        std::vector<unsigned char> expected(static_cast<size_t>(pitch_));
        for (int y = -guard_; y < height_ + guard_; y++) {
            // What the row held after Clear().
            bool inFrameRow = y >= 0 && y < height_;
            std::fill(expected.begin(), expected.end(), kGuard);
            if (inFrameRow) std::fill(expected.begin() + guard_, expected.begin() + guard_ + width_, kBackground);
            const unsigned char* row = bytes_.data() + (y + guard_) * pitch_;
            if (y < top || y > bottom || left > right) {
                if (std::memcmp(row, expected.data(), pitch_) != 0) return false;
                continue;
            }
            int cutFrom = std::max(0, std::min(pitch_, left + guard_));
            int cutTo = std::max(0, std::min(pitch_, right + guard_ + 1));
            if (std::memcmp(row, expected.data(), cutFrom) != 0) return false;
            if (std::memcmp(row + cutTo, expected.data() + cutTo, pitch_ - cutTo) != 0) return false;
        }
        return true;
    }

    int CountPainted() const {
        int n = 0;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) n += At(x, y) != kBackground;
        return n;
    }

private:
    int width_;
    int height_;
    int guard_;
    int pitch_;
    std::vector<unsigned char> bytes_;
};

/// Restores the clip rectangle to what it was when the guard was made.
class ClipRectGuard {
public:
    ClipRectGuard() : minX_(min_clip_x), maxX_(max_clip_x), minY_(min_clip_y), maxY_(max_clip_y) {}
    ~ClipRectGuard() {
        min_clip_x = minX_;
        max_clip_x = maxX_;
        min_clip_y = minY_;
        max_clip_y = maxY_;
    }
    static void Set(int minX, int maxX, int minY, int maxY) {
        min_clip_x = minX;
        max_clip_x = maxX;
        min_clip_y = minY;
        max_clip_y = maxY;
    }

private:
    int minX_, maxX_, minY_, maxY_;
};
