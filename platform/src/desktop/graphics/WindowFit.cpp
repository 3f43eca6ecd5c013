// Window sizing and letterbox arithmetic for the window loop.

#include "graphics/WindowFit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Host {
namespace Graphics {
namespace detail {

int FirstWindowScale(int usableWidth, int usableHeight) {
    if (usableWidth <= 0 || usableHeight <= 0) return 1;
    // Whole pixels: 90% of the area, rounded down, must hold 800k x 480k.
    long long roomWidth = static_cast<long long>(usableWidth) * 9 / 10;
    long long roomHeight = static_cast<long long>(usableHeight) * 9 / 10;
    // The smaller quotient decides: a 1920 x 1040 area leaves 1728 x 936, where the width allows 2
    // but the height only 1.
    long long k = std::min(roomWidth / kFormWidth, roomHeight / kFormHeight);
    return static_cast<int>(std::max(1LL, std::min<long long>(k, kMaxWindowScale)));
}

Letterbox FitForm(int outputWidth, int outputHeight) {
    Letterbox box;
    if (outputWidth <= 0 || outputHeight <= 0) return box;
    box.scale = std::min(static_cast<double>(outputWidth) / kFormWidth, static_cast<double>(outputHeight) / kFormHeight);
    // Both sides stay between 1 and the output's own size, so OutputToForm can divide by them.
    box.width = std::max(1, std::min(outputWidth, static_cast<int>(std::lround(kFormWidth * box.scale))));
    box.height = std::max(1, std::min(outputHeight, static_cast<int>(std::lround(kFormHeight * box.scale))));
    // An odd leftover puts the extra pixel right or below: 1000 x 701 gives a 1000 x 600 picture
    // at y = 50, with 51 rows under it.
    box.x = (outputWidth - box.width) / 2;
    box.y = (outputHeight - box.height) / 2;
    return box;
}

void OutputToForm(const Letterbox& box, double x, double y, int& formX, int& formY) {
    // Dividing by the rounded size, not box.scale, makes the picture's far edge map exactly to
    // kFormWidth, which the clamp then lowers to the last pixel.
    double fx = (x - box.x) * kFormWidth / box.width;
    double fy = (y - box.y) * kFormHeight / box.height;
    formX = std::max(0, std::min(kFormWidth - 1, static_cast<int>(std::floor(fx))));
    formY = std::max(0, std::min(kFormHeight - 1, static_cast<int>(std::floor(fy))));
}

bool NamesSoftwareRasterizer(const std::string& glRenderer) {
    std::string lower(glRenderer);
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Names here must be lower case to match the lowered copy.
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
