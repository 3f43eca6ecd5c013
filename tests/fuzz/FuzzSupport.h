// Shared pieces of the libFuzzer harnesses: a check that aborts with a message (so libFuzzer keeps the
// input), and a raster buffer with guard rows around it that tells whether a routine wrote anywhere
// outside the rectangle it was allowed to. Depends on gfxlib.h for the clip rectangle globals.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "gfxlib.h"

// Aborts with the failed condition and a formatted explanation; active in every build type.
#define FUZZ_CHECK(cond, ...)                                                 \
    do {                                                                      \
        if (!(cond)) {                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, __VA_ARGS__);                                \
            std::fprintf(stderr, "\n");                                       \
            std::abort();                                                     \
        }                                                                     \
    } while (0)

// The buffer bookkeeping below is the harness's own work: keeping it out of the coverage feedback keeps
// the fuzzer fast and its corpus about the routines under test.
#if defined(__clang__)
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_UNTRACED
#endif

namespace fuzzsupport {

/// An inclusive pixel rectangle.
struct PixelBox {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

/// A frame buffer of width x height pixels of bytesPerPixel bytes, pitch = width * bytesPerPixel, with
/// guardRows whole rows before and after it in the same allocation. Every byte starts as kFill; the
/// routines under test get Pixels() (the byte of pixel (0, 0)) and Pitch(). After drawing, Scan()
/// finds the changed columns of each row once; the checks then read that summary. Writes before the
/// first or after the last guard row are left to AddressSanitizer.
class GuardedRaster {
public:
    static constexpr unsigned char kFill = 0xA5;

    GuardedRaster(int width, int height, int bytesPerPixel, int guardRows = 8)
        : width_(width), height_(height), bpp_(bytesPerPixel), guard_(guardRows),
          bytes_(static_cast<size_t>(width) * bytesPerPixel * (height + 2 * guardRows), kFill),
          first_(static_cast<size_t>(height + 2 * guardRows), -1),
          last_(static_cast<size_t>(height + 2 * guardRows), -1) {}

    unsigned char* Pixels() { return bytes_.data() + static_cast<size_t>(guard_) * Pitch(); }
    int Pitch() const { return width_ * bpp_; }

    /// Back to all kFill (only the rows the last Scan found changed need it).
    FUZZ_UNTRACED void Reset() {
        for (size_t row = 0; row < first_.size(); row++) {
            if (first_[row] >= 0) std::memset(RowBytes(row), kFill, static_cast<size_t>(Pitch()));
            first_[row] = last_[row] = -1;
        }
    }

    /// Records the first and last changed pixel column of every row; call once after drawing.
    FUZZ_UNTRACED void Scan() {
        const size_t pitch = static_cast<size_t>(Pitch());
        for (size_t row = 0; row < first_.size(); row++) {
            const unsigned char* bytes = RowBytes(row);
            first_[row] = last_[row] = -1;
            if (IsPristine(bytes, pitch)) continue;
            size_t lo = 0, hi = pitch - 1;
            while (bytes[lo] == kFill) lo++;
            while (bytes[hi] == kFill) hi--;
            first_[row] = static_cast<int>(lo) / bpp_;
            last_[row] = static_cast<int>(hi) / bpp_;
        }
    }

    /// True when no pixel outside allowed (guard rows included) changed; otherwise false with such a
    /// pixel in x, y (y negative or >= height for a guard row).
    FUZZ_UNTRACED bool UntouchedOutside(const PixelBox& allowed, int& x, int& y) const {
        for (size_t row = 0; row < first_.size(); row++) {
            if (first_[row] < 0) continue;
            int py = static_cast<int>(row) - guard_;
            bool rowAllowed = py >= allowed.top && py <= allowed.bottom;
            if (!rowAllowed || first_[row] < allowed.left || last_[row] > allowed.right) {
                y = py;
                x = (!rowAllowed || first_[row] < allowed.left) ? first_[row] : last_[row];
                return false;
            }
        }
        return true;
    }

    FUZZ_UNTRACED bool AnyChanged() const {
        for (int f : first_)
            if (f >= 0) return true;
        return false;
    }

private:
    // Word by word rather than memcmp, whose fuzzer hook would record every row as a comparison.
    FUZZ_UNTRACED static bool IsPristine(const unsigned char* bytes, size_t count) {
        uint64_t fill;
        std::memset(&fill, kFill, sizeof fill);
        size_t i = 0;
        for (; i + sizeof fill <= count; i += sizeof fill) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            if (word != fill) return false;
        }
        for (; i < count; i++)
            if (bytes[i] != kFill) return false;
        return true;
    }

    FUZZ_UNTRACED unsigned char* RowBytes(size_t row) { return bytes_.data() + row * static_cast<size_t>(Pitch()); }
    FUZZ_UNTRACED const unsigned char* RowBytes(size_t row) const { return bytes_.data() + row * static_cast<size_t>(Pitch()); }

    int width_, height_, bpp_, guard_;
    std::vector<unsigned char> bytes_;
    std::vector<int> first_, last_;  // changed pixel columns per row (guard rows included); -1: none
};

/// Restores the clip rectangle on scope exit, so one input's rectangle never leaks into the next.
class ClipRectangle {
public:
    ClipRectangle(int minX, int minY, int maxX, int maxY)
        : saved_{min_clip_x, min_clip_y, max_clip_x, max_clip_y} {
        min_clip_x = minX;
        min_clip_y = minY;
        max_clip_x = maxX;
        max_clip_y = maxY;
    }
    ~ClipRectangle() {
        min_clip_x = saved_.left;
        min_clip_y = saved_.top;
        max_clip_x = saved_.right;
        max_clip_y = saved_.bottom;
    }

private:
    PixelBox saved_;
};

// The raster harnesses draw into this buffer; its size leaves a column on each side of any clip
// rectangle they choose that no routine may write.
const int kRasterWidth = 832;
const int kRasterHeight = 512;

/// The clip rectangle for one input: the library's load values (0..799 by 0..479) half the time, else
/// any non-empty rectangle that keeps one untouchable column on each side of it in the buffer.
inline PixelBox ChooseClipBox(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return PixelBox{0, 0, 799, 479};
    PixelBox box;
    box.left = in.ConsumeIntegralInRange<int>(1, kRasterWidth - 2);
    box.right = in.ConsumeIntegralInRange<int>(box.left, kRasterWidth - 2);
    box.top = in.ConsumeIntegralInRange<int>(0, kRasterHeight - 1);
    box.bottom = in.ConsumeIntegralInRange<int>(box.top, kRasterHeight - 1);
    return box;
}

/// A vertex coordinate: mostly near the buffer (where clipping decisions are made), sometimes far
/// out, always within +-16000 so that the 32-bit products of the routines cannot overflow.
inline int ChooseCoordinate(FuzzedDataProvider& in, int extent) {
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange<int>(-64, extent + 64);
    return in.ConsumeIntegralInRange<int>(-16000, 16000);
}

/// A colour whose low byte (and low 16 bits) differ from the buffer's fill, so every write shows.
inline int ChooseColor(FuzzedDataProvider& in) {
    int color = in.ConsumeIntegral<uint16_t>();
    if ((color & 0xFF) == GuardedRaster::kFill) color ^= 0x01;
    if (((color >> 8) & 0xFF) == GuardedRaster::kFill) color ^= 0x0100;
    return color;
}

}  // namespace fuzzsupport
