// The application icon at every size the desktop asks for, all from pictures::DrawIcon: PNGs at the
// hicolor theme's fixed sizes and one SVG, written as an icon-theme tree, and the web page's
// home-screen icons (full-bleed squares). Depends on cairo.
#pragma once

#include <string>

namespace icons {

/// The fixed sizes written as PNG, in pixels (192 and 512 are the web app manifest's).
constexpr int kPngSizes[] = {48, 64, 128, 192, 256, 512};

/// The side of the web page's apple-touch-icon, in pixels.
constexpr int kAppleTouchIconSize = 180;

/// Writes dir/hicolor/NxN/apps/swishmo.png for each size and dir/hicolor/scalable/apps/swishmo.svg;
/// dir/web/apple-touch-icon.png and dir/web/icon-maskable-512.png; exits the program with a message when a file cannot be written.
void WriteAll(const std::string& dir);

}  // namespace icons
