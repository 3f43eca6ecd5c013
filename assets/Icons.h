// The application icon at every size the desktop asks for, all from pictures::DrawIcon: PNGs at the
// hicolor theme's fixed sizes and one SVG, written as an icon-theme tree. Depends on cairo.
#pragma once

#include <string>

namespace icons {

/// The fixed sizes written as PNG, in pixels (192 and 512 are the web app manifest's).
constexpr int kPngSizes[] = {48, 64, 128, 192, 256, 512};

/// Writes dir/hicolor/NxN/apps/swishmo.png for each size and dir/hicolor/scalable/apps/swishmo.svg;
/// exits the program with a message when a file cannot be written.
void WriteAll(const std::string& dir);

}  // namespace icons
