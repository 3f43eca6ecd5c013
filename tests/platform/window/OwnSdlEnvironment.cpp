// Keeps the window tests on SDL's dummy drivers whatever the caller exported: before any test starts,
// the video and audio drivers are set to dummy and every other SDL variable is dropped, since SDL reads
// each of its hints from a variable of the same name (a render driver, the joysticks' background rule,
// ...), and so is a Wayland compositor's socket. Depends on the C library's environ only.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool Kept(const std::string& name) { return name == "SDL_VIDEODRIVER" || name == "SDL_AUDIODRIVER"; }

bool Dropped(const std::string& name) {
    return (name.compare(0, 4, "SDL_") == 0 && !Kept(name)) || name == "WAYLAND_DISPLAY" || name == "WAYLAND_SOCKET";
}

struct OwnSdlEnvironment {
    OwnSdlEnvironment() {
        std::vector<std::string> names;
        for (char** entry = environ; *entry; ++entry) {
            const char* equals = std::strchr(*entry, '=');
            if (equals) names.emplace_back(*entry, static_cast<size_t>(equals - *entry));
        }
        for (const std::string& name : names)
            if (Dropped(name)) unsetenv(name.c_str());
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
} ownSdlEnvironment;

}  // namespace
