// What the launcher asks of the next Execute: window or headless, and the headless run's script,
// frame limit, screenshot and seed, a recording to play, whether runs are recorded to files, and the
// ticket of a ticketed session. Set by the launcher before it enters the program. Depends on app/Script.h.
#pragma once

#include <string>
#include <vector>

#include "app/Script.h"

namespace Host {
namespace App {
namespace detail {

struct LaunchOptions {
    std::string title = "Host";  // window title
    std::string icon;            // the window's icon: a PNG file, or empty for none
    int scale = 0;               // initial window size: 800x480 times scale; 0: the largest that fits the display
    bool fullscreen = false;
    bool headless = false;
    int frames = -1;  // headless: stop after this many drawn frames; negative: no limit
    bool hasScript = false;
    std::vector<ScriptEvent> script;
    std::string screenshot;  // headless: the last frame is written here at exit when not empty
    bool hasSeed = false;
    unsigned int seed = 0;  // srand(seed) right after initialisation
    int renderScale = 1;    // headless: the output scale (screenshots are 800x480 times this)
    bool hasReplay = false;  // play this recording (its timers, frames, clock and seeds) instead of live input
    ReplayFile replay;
    std::string replayName;       // the recording's file name, for messages
    bool keepRecordings = false;  // keep each run's recording in the data folder
    bool hasTicket = false;       // a ticketed session (AppRuntime::SetTicket) with this token and seed
    std::string ticket;
    unsigned int ticketSeed = 0;
};

void SetLaunchOptions(const LaunchOptions& options);
const LaunchOptions& GetLaunchOptions();

}  // namespace detail
}  // namespace App
}  // namespace Host
