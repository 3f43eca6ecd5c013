// What the last headless playback of a recording came to, beyond the program's own final state:
// whether the recording fit the run (and where not, its line and why) and how many rounds ended
// during it. Read by whoever checks recordings after the program returns. Depends on the C++ library.
#pragma once

#include <string>

namespace Host {
namespace App {
namespace detail {

struct PlaybackOutcome {
    bool played = false;  // a recording was played to its end or to the step that did not fit
    bool fits = true;     // every step fit the program's run
    int errorLine = 0;    // where it did not: the recording's line, and why
    std::string error;
    int roundEnds = 0;  // frames that turned to the store after frames that did not
};

const PlaybackOutcome& GetPlaybackOutcome();

}  // namespace detail
}  // namespace App
}  // namespace Host
