// The window's icon on the desktop: a PNG decoded with SDL2_image and handed to the window manager.
// Depends on SDL2 and SDL2_image.
#pragma once

#include <string>

struct SDL_Window;

namespace Host {
namespace App {
namespace detail {

/// Gives the window the picture in the PNG file as its icon. An empty path does nothing; a file that
/// cannot be decoded leaves the window without an icon and says so on stderr. Never fails the window.
void SetWindowIcon(SDL_Window* window, const std::string& pngPath);

}  // namespace detail
}  // namespace App
}  // namespace Host
