// Output scale bookkeeping and the density rule shared by every backend's picture decoding.

#include "graphics/OutputScale.h"

namespace Host {
namespace Graphics {
namespace detail {

namespace {
double outputScale = 1.0;
unsigned long outputGeneration = 0;
const char kResourcePrefix[] = "/Res/";
// A window of 1601x961 for 800x480 is still "scale 2" for picking pictures.
constexpr double kScaleSlack = 0.01;
}  // namespace

void SetOutputScale(double scale) {
    const double next = scale > 0 ? scale : 1.0;
    if (next != outputScale) outputGeneration++;
    outputScale = next;
}

double GetOutputScale() { return outputScale; }

void NoteOutputChanged() { outputGeneration++; }

unsigned long GetOutputGeneration() { return outputGeneration; }

int DensityForScale(double scale) {
    for (int density = 1; density < kMaxPictureDensity; density++)
        if (scale <= density + kScaleSlack) return density;
    return kMaxPictureDensity;
}

std::string DensityVariantPath(const std::string& virtualPath, int density) {
    const std::string prefix = kResourcePrefix;
    if (density <= 1 || virtualPath.compare(0, prefix.size(), prefix) != 0) return virtualPath;
    return prefix + std::to_string(density) + "x/" + virtualPath.substr(prefix.size());
}

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
