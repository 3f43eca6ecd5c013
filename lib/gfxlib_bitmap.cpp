// Raw heap images: creation, copying, drawing into frame buffers with an optional colour-0 key,
// vertical flip, wrap-around horizontal scroll and release; box collision and colour scans.

#include <cstdlib>
#include <cstring>

#include "gfxlib.h"

// Works on images held as one malloc'd block of tightly packed rows, so an image's own row pitch
// is its width times its bytes per pixel. Create_Bitmap allocates and zeroes the block, the copy
// and draw routines move rows out of it, and Destroy_Bitmap frees it and clears the record.
// Scroll_Bitmap builds on these calls, parking the wrapped columns in a temporary image. Frame
// buffers are addressed through lpitch, a pitch in bytes, and drawing does no clipping. Two-byte
// pixels are read with memcpy, so their addresses need no alignment.
static inline unsigned short LoadWord(const unsigned char* at) {
    unsigned short word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

int Create_Bitmap(BITMAP_IMAGE_TYP* image, int x, int y, int width, int height, int bpp) {
    // Whole bytes per pixel: a 10 by 4 image at 16 bpp takes 10 * 4 * 2 = 80 bytes.
    int size = width * height * (bpp >> 3);
    image->pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    // On failure only pixels has been written (as null); the other fields keep whatever they held.
    if (!image->pixels) return 0;
    image->bpp = bpp;
    image->width = width;
    image->height = height;
    image->x = x;
    image->y = y;
    image->byte_count = size;
    image->state = 1;
    // With no attribute set, both draw routines refuse the image until the caller adds
    // BITMAP_DRAWABLE.
    image->attributes = 0;
    std::memset(image->pixels, 0, static_cast<size_t>(size));
    return 1;
}

// The source's depth is applied to both images, so they must share one bpp. Nothing is clipped:
// the rectangle has to lie inside both images, and the two areas must not overlap because rows go
// through memcpy.
int Copy_Bitmap(BITMAP_IMAGE_TYP* dest, int dest_x, int dest_y, BITMAP_IMAGE_TYP* source, int source_x,
                int source_y, int width, int height) {
    if (!dest || !source) return 0;
    int pixelBytes = source->bpp >> 3;
    int sourcePitch = source->width * pixelBytes;
    int destPitch = dest->width * pixelBytes;
    // For column 3, row 2 of a 10-pixel-wide, 2-byte image the offset is (3 + 20) * 2 = 46 bytes.
    const unsigned char* from = source->pixels + (source_x + source_y * source->width) * pixelBytes;
    unsigned char* to = dest->pixels + (dest_x + dest_y * dest->width) * pixelBytes;
    for (int row = 0; row < height; row++) {
        std::memcpy(to, from, static_cast<size_t>(width * pixelBytes));
        from += sourcePitch;
        to += destPitch;
    }
    return 1;
}

int Draw_Bitmap(BITMAP_IMAGE_TYP* source, unsigned char* dest_buffer, int lpitch, int transparent) {
    if (!(source->attributes & BITMAP_DRAWABLE)) return 0;
    // One byte per pixel here, so x is added unscaled. The caller must keep the whole image inside
    // the buffer.
    unsigned char* to = dest_buffer + source->x + source->y * lpitch;
    const unsigned char* from = source->pixels;
    for (int row = 0; row < source->height; row++) {
        if (transparent) {
            for (int i = 0; i < source->width; i++) {
                if (from[i] != 0) to[i] = from[i];
            }
        } else {
            std::memcpy(to, from, static_cast<size_t>(source->width));
        }
        from += source->width;
        to += lpitch;
    }
    return 1;
}

int Draw_Bitmap16(BITMAP_IMAGE_TYP* source, unsigned char* dest_buffer, int lpitch, int transparent) {
    if (!(source->attributes & BITMAP_DRAWABLE)) return 0;
    // The pitch is counted in whole words, so an odd lpitch is rounded down: 641 steps 640 bytes
    // per row.
    int rowWords = lpitch >> 1;
    unsigned char* to = dest_buffer + 2 * (source->x + source->y * rowWords);
    const unsigned char* from = source->pixels;
    int rowBytes = source->width * 2;
    for (int row = 0; row < source->height; row++) {
        if (transparent) {
            for (int i = 0; i < rowBytes; i += 2) {
                if (LoadWord(from + i) != 0) std::memcpy(to + i, from + i, 2);
            }
        } else {
            std::memcpy(to, from, static_cast<size_t>(rowBytes));
        }
        from += rowBytes;
        to += rowWords * 2;
    }
    return 1;
}

// Reverses the row order from a full scratch copy, so no row is read after being overwritten. With
// height 4, row 0 goes to row 3 and row 1 to row 2. If the scratch block can't be had, the image
// stays untouched and the result is 0.
int Flip_Bitmap(unsigned char* image, int bytes_per_line, int height) {
    size_t size = static_cast<size_t>(bytes_per_line) * static_cast<size_t>(height);
    unsigned char* scratch = static_cast<unsigned char*>(std::malloc(size));
    if (!scratch) return 0;
    std::memcpy(scratch, image, size);
    for (int i = 0; i < height; i++) {
        std::memcpy(image + static_cast<size_t>(height - 1 - i) * bytes_per_line,
                    scratch + static_cast<size_t>(i) * bytes_per_line, static_cast<size_t>(bytes_per_line));
    }
    std::free(scratch);
    return 1;
}

int Destroy_Bitmap(BITMAP_IMAGE_TYP* image) {
    if (!image || !image->pixels) return 0;
    std::free(image->pixels);
    // Clearing the record also nulls pixels, so a second call returns 0 instead of freeing the
    // block twice.
    std::memset(image, 0, sizeof *image);
    return 1;
}

// In every row, moves keep pixels from fromColumn to toColumn; the two spans may overlap.
static void MoveRows(BITMAP_IMAGE_TYP* image, int fromColumn, int toColumn, int keep) {
    int pixelBytes = image->bpp >> 3;
    int pitch = image->width * pixelBytes;
    for (int row = 0; row < image->height; row++) {
        unsigned char* line = image->pixels + row * pitch;
        std::memmove(line + toColumn * pixelBytes, line + fromColumn * pixelBytes, static_cast<size_t>(keep * pixelBytes));
    }
}

int Scroll_Bitmap(BITMAP_IMAGE_TYP* image, int dx, int dy) {
    if (!image) return 0;
    if (dx == 0) return dy != 0 ? 1 : 0;
    // A destroyed or empty image has no columns to wrap round (and dx % 0 would trap).
    if (!image->pixels || image->width <= 0) return 0;
    // The remainder keeps the sign of dx and is always smaller than the width: at width 100, 250
    // becomes 50 and -130 becomes -30, giving strips of 50 and 30 columns.
    dx = dx % image->width;
    int width = image->width;
    int strip = dx > 0 ? dx : -dx;
    if (strip == 0) return 1;  // a whole number of turns leaves the image as it was

    BITMAP_IMAGE_TYP temp;
    // The strip must be saved before MoveRows overwrites its columns. Failure here leaves the
    // image unscrolled.
    if (!Create_Bitmap(&temp, 0, 0, strip, image->height, image->bpp)) return 0;
    if (dx > 0) {
        // The rightmost columns wrap round to the left.
        Copy_Bitmap(&temp, 0, 0, image, width - strip, 0, strip, image->height);
        // With width 10 and dx 3, columns 7 to 9 are saved, 0 to 6 move to 3 to 9, and the saved
        // ones land at 0 to 2.
        MoveRows(image, 0, strip, width - strip);
        Copy_Bitmap(image, 0, 0, &temp, 0, 0, strip, image->height);
    } else {
        // The leftmost columns wrap round to the right.
        Copy_Bitmap(&temp, 0, 0, image, 0, 0, strip, image->height);
        MoveRows(image, strip, 0, width - strip);
        Copy_Bitmap(image, width - strip, 0, &temp, 0, 0, strip, image->height);
    }
    Destroy_Bitmap(&temp);
    return 1;
}

// Half of about three quarters of a size: (w >> 1) - (w >> 3).
static inline int ReducedHalf(int size) { return (size >> 1) - (size >> 3); }

// Compares reference points set a reduced half-size in from each top-left corner. A width of 32
// reduces to 16 - 4 = 12, so the tested box spans x to x + 24. Two such boxes at x 0 and 23
// overlap in x; at 0 and 24 they only touch, which counts as a miss.
int Collision_Test(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
    int r1x = ReducedHalf(w1), r1y = ReducedHalf(h1);
    int r2x = ReducedHalf(w2), r2y = ReducedHalf(h2);
    int dx = (x2 + r2x) - (x1 + r1x);
    if (dx < 0) dx = -dx;
    if (dx >= r1x + r2x) return 0;
    int dy = (y2 + r2y) - (y1 + r1y);
    if (dy < 0) dy = -dy;
    return dy < r1y + r2y ? 1 : 0;
}

// Clamps a rectangle corner to the screen (not to the clip rectangle).
static void ClampToScreen(int& x, int& y) {
    if (x >= screen_width) x = screen_width - 1;
    if (x < 0) x = 0;
    if (y >= screen_height) y = screen_height - 1;
    if (y < 0) y = 0;
}

// Reports whether some pixel in the rectangle lies in low..high, both ends included. Corners must
// come in ascending order, since a reversed pair leaves a loop with nothing to visit.
int Color_Scan(int x1, int y1, int x2, int y2, unsigned char low, unsigned char high, unsigned char* dest_buffer,
               int lpitch) {
    ClampToScreen(x1, y1);
    ClampToScreen(x2, y2);
    for (int y = y1; y <= y2; y++) {
        const unsigned char* row = dest_buffer + y * lpitch;
        for (int x = x1; x <= x2; x++) {
            if (row[x] >= low && row[x] <= high) return 1;
        }
    }
    return 0;
}

// Unlike the 8-bit scan, the two colours are exact values to match, not the ends of a range.
int Color_Scan16(int x1, int y1, int x2, int y2, unsigned short color_a, unsigned short color_b,
                 unsigned char* dest_buffer, int lpitch) {
    ClampToScreen(x1, y1);
    ClampToScreen(x2, y2);
    int rowWords = lpitch >> 1;
    for (int y = y1; y <= y2; y++) {
        const unsigned char* row = dest_buffer + 2 * y * rowWords;
        for (int x = x1; x <= x2; x++) {
            unsigned short pixel = LoadWord(row + 2 * x);
            if (pixel == color_a || pixel == color_b) return 1;
        }
    }
    return 0;
}
