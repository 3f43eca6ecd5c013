// The output scale S at which the backend draws the 800x480 form (device pixels per form pixel), the
// count of output changes that make the screen's next frame a full one, and the picture density that
// fits the scale. Pictures exist at density 1 ("/Res/name"), 2 ("/Res/2x/name") and
// 3 ("/Res/3x/name"); decoding tries the fitting density first and falls back to lower ones.
#pragma once

#include <string>

namespace Host {
namespace Graphics {
namespace detail {

/// The form every program draws on, in form coordinates.
constexpr int kFormWidth = 800;
constexpr int kFormHeight = 480;

constexpr int kMaxPictureDensity = 3;

/// Set by the backend when its output size changes; 1 until then (headless runs and tests).
void SetOutputScale(double scale);
double GetOutputScale();

/// Call when the output changed under the screen's shown pixels without a change of scale (the page's
/// canvas resized or resampled, a window's output remade): the screen's next frame is drawn in full,
/// however many frames were skipped meanwhile.
void NoteOutputChanged();
/// Counts the output's changes: every change of scale and every NoteOutputChanged. A screen fitted at
/// another count is drawn in full at its next frame.
unsigned long GetOutputGeneration();

/// The smallest density of 1..3 that is at least scale (a hair of rounding allowed), else 3.
int DensityForScale(double scale);

/// The virtual path of the density variant of a "/Res/" picture ("/Res/a/b.png" at 2 is
/// "/Res/2x/a/b.png"); density 1, and any path outside "/Res/", is returned as it is.
std::string DensityVariantPath(const std::string& virtualPath, int density);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
