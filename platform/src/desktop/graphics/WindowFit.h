// How the 800x480 form fits a window: the first window size on a display, the letterboxed picture and
// the output scale for an output size, the way back from output pixels to form pixels, and whether an
// OpenGL renderer string names a software rasterizer. Plain arithmetic on sizes; depends on
// graphics/OutputScale.h for the form's size.
#pragma once

#include <string>

#include "graphics/OutputScale.h"

namespace Host {
namespace Graphics {
namespace detail {

constexpr int kMaxWindowScale = 8;

/// The largest whole k (1 to 8) for which an 800k x 480k window fits inside 90% of the display's
/// usable area; 1 when none does or the area is unknown (zero or negative).
int FirstWindowScale(int usableWidth, int usableHeight);

/// The form letterboxed into an output of width x height device pixels: the output scale S (the
/// largest that fits, fractional) and the picture's device rectangle, 800S x 480S rounded, centred.
struct Letterbox {
    double scale = 1.0;
    int x = 0;
    int y = 0;
    int width = kFormWidth;
    int height = kFormHeight;
};
/// An empty or degenerate output gives scale 1 at (0, 0).
Letterbox FitForm(int outputWidth, int outputHeight);

/// The form pixel under output position (x, y), clamped into the form (a press on the black bars
/// lands on the nearest edge).
void OutputToForm(const Letterbox& box, double x, double y, int& formX, int& formY);

/// True when an OpenGL renderer string names a software rasterizer (llvmpipe, softpipe, "software
/// rasterizer"), whatever the case.
bool NamesSoftwareRasterizer(const std::string& glRenderer);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
