// PLATFORM: WEB. The browser build's launcher: the application's title, a repeatable start from the
// page's address (?seed=N, digits only), then the program's HostMain, as the desktop launcher does.
// DEPENDS: emscripten (EM_JS), the program's HostMain, app/LaunchOptions.h.

#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "app/LaunchOptions.h"

extern "C" int HostMain(int argc, char* argv[]);

namespace {

EM_JS(int, js_seed_parameter, (unsigned* seed), {
    const text = new URLSearchParams(location.search).get('seed');
    if (text === null || !/^[0-9]{1,9}$/.test(text)) return 0;
    HEAPU32[seed >> 2] = parseInt(text, 10);
    return 1;
});

}  // namespace

int main() {
    Host::App::detail::LaunchOptions options;
    options.title = "Swishmo";
    unsigned seed = 0;
    if (js_seed_parameter(&seed)) {
        options.hasSeed = true;
        options.seed = seed;
    }
    Host::App::detail::SetLaunchOptions(options);
    static char name[] = "swishmo";
    static char* argv[] = {name, nullptr};
    return HostMain(1, argv);
}
