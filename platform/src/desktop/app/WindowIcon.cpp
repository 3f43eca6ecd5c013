// PLATFORM: DESKTOP (SDL2). The window's icon, from the PNG path the launcher puts in LaunchOptions.
// DEPENDENCIES: SDL2, SDL2_image.
// LIMITATIONS: one picture at one size; the window manager scales it. Under Wayland without a
// server-side icon protocol SDL cannot set it, and the desktop entry's icon is shown instead.

#include "app/WindowIcon.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

namespace Host {
namespace App {
namespace detail {

void SetWindowIcon(SDL_Window* window, const std::string& pngPath) {
    if (!window || pngPath.empty()) return;
    SDL_Surface* icon = IMG_Load(pngPath.c_str());
    if (!icon) {
        std::fprintf(stderr, "swishmo: no window icon: %s: %s\n", pngPath.c_str(), IMG_GetError());
        return;
    }
    // SDL copies the pixels into the window's icon property; the surface is ours to free.
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace detail
}  // namespace App
}  // namespace Host
